// Defringe: the defringe stage (edge detection, fringe mask, averaging and combine).
//
// Follows the conventions written at the top of CoreKernels.cl.
