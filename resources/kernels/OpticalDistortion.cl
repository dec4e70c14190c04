// OpticalDistortion: the optical distortion pass (linear pyramid and lens warp).
//
// Follows the conventions written at the top of CoreKernels.cl.
