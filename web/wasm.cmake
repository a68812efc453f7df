# Links a program as an ES module factory for the playground: the page makes
# a fresh instance for every run, so that exit() in the program ends that
# instance alone, and hands the description over as a file in its memory
# file system.  EXIT_RUNTIME makes exit() flush standard output as a process
# exit does.  No pass recurses over the nesting (each walks it with a stack
# of its own on the heap), so the stack need not grow with the description;
# it is kept as deep as a native main thread's, and overflowing it traps
# instead of running into the program's data.
function(mervik_wasm_program target factory)
  target_compile_options(${target} PRIVATE -fexceptions)
  target_link_options(${target} PRIVATE
    -fexceptions
    -sMODULARIZE=1
    -sEXPORT_ES6=1
    -sEXPORT_NAME=${factory}
    -sENVIRONMENT=web,worker
    -sINVOKE_RUN=0
    -sEXIT_RUNTIME=1
    -sFORCE_FILESYSTEM=1
    -sEXPORTED_RUNTIME_METHODS=FS,callMain
    -sALLOW_MEMORY_GROWTH=1
    -sTOTAL_STACK=8388608
    -sINITIAL_MEMORY=33554432
    -sSTACK_OVERFLOW_CHECK=2)
  set_target_properties(${target} PROPERTIES SUFFIX .mjs)
endfunction()

# The check recovers from the failures of the parser it drives by catching
# them; Emscripten leaves C++ exceptions uncaught unless asked.
target_compile_options(mervikcore PRIVATE -fexceptions)
mervik_wasm_program(mervik createMervik)
mervik_wasm_program(mervik-check createMervikCheck)
