// An empty unit: the target that holds a precompiled header needs one source to compile.
