// DamageKernels: the film damage and overscan passes. Compiled in both
// programs; in the fast-math one only CoreKernels comes before it, so it may
// use nothing from the other files.
//
// Follows the conventions written at the top of CoreKernels.cl.
