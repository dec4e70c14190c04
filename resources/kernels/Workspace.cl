// Workspace: passes of the photo workspace (previews, comparison and output helpers).
//
// Follows the conventions written at the top of CoreKernels.cl.
