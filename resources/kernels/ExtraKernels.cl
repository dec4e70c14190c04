// ExtraKernels: colour, tone and expansion passes of the pipeline driver
// (expand, colour head, saturation, vignette and the like).
//
// Follows the conventions written at the top of CoreKernels.cl.
