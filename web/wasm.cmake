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
# The companions the page uses where the tree has them: the SVG writer for
# the preview and its download, the formatter for the Format button.  Asked
# once the whole directory is read, since they may be declared after this
# file is included.
function(mervik_wasm_companions)
  if(TARGET mervik-svg)
    mervik_wasm_program(mervik-svg createMervikSvg)
  endif()
  if(TARGET mervik-fmt)
    mervik_wasm_program(mervik-fmt createMervikFmt)
    # Its -d starts diff, which a browser has no process for; the page only
    # ever asks for the formatted text, so that one call stays unresolved.
    target_link_options(mervik-fmt PRIVATE -sERROR_ON_UNDEFINED_SYMBOLS=0)
  endif()
endfunction()
cmake_language(DEFER CALL mervik_wasm_companions)
