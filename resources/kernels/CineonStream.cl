// CineonStream: conversion of Cineon film log streams to linear light through
// the Cineon inverse table.
//
// Follows the conventions written at the top of CoreKernels.cl.
