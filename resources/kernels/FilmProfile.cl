// FilmProfile: film and print lookup-table passes.
//
// Follows the conventions written at the top of CoreKernels.cl.
