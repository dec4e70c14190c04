// DesktopCrop: crop, rotation and perspective warps of the source.
//
// Follows the conventions written at the top of CoreKernels.cl.
