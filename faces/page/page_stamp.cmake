# Finishes the page's folder once the program is linked and the page's other files are copied
# there (cmake -P, from apps/CMakeLists.txt):
#  - the build's name, a digest of everything the page loads, goes into index.html (each file the
#    page loads is asked for as NAME?v=BUILD, so that no cache can hand out one build's file to
#    another's page) together with the sizes and SHA-256 of tivrolan.js and tivrolan.wasm (the page
#    counts them as they arrive, and runs them only if they are this build's);
#  - sw.js gets the same name and the list of the files it keeps, each with its SHA-256: it keeps a
#    build whole or not at all;
#  - every file is also written compressed (NAME.gz, NAME.br) where that makes it smaller, for a
#    server that sends a precompressed file to a browser that takes one.
# Variables: WEB_DIR (the folder), INDEX_IN and SW_IN (the sources of index.html and sw.js), FILES
# (the files of the folder the page loads, index.html and sw.js left out, comma-separated), BARE (those
# of them that are also asked for by their plain names: what the manifest names), GZIP and BROTLI
# (the compressors).
cmake_minimum_required(VERSION 3.25)

foreach(var WEB_DIR INDEX_IN SW_IN FILES GZIP BROTLI)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page_stamp.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" FILES "${FILES}")
string(REPLACE "," ";" BARE "${BARE}")

# The build's name: the digest of the files' digests (and of the two templates), so that any change
# to anything the page loads names a new build.
set(digests "")
foreach(file ${FILES})
  if(NOT EXISTS ${WEB_DIR}/${file})
    message(FATAL_ERROR "page_stamp.cmake: ${WEB_DIR}/${file} is missing")
  endif()
  file(SHA256 ${WEB_DIR}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
file(SHA256 ${INDEX_IN} index_digest)
file(SHA256 ${SW_IN} sw_digest)
string(SHA256 build "${digests}${index_digest}${sw_digest}")
string(SUBSTRING ${build} 0 16 TIVROLAN_BUILD)

file(SIZE ${WEB_DIR}/tivrolan.js TIVROLAN_JS_BYTES)
file(SIZE ${WEB_DIR}/tivrolan.wasm TIVROLAN_WASM_BYTES)
file(SHA256 ${WEB_DIR}/tivrolan.js TIVROLAN_JS_SHA256)
file(SHA256 ${WEB_DIR}/tivrolan.wasm TIVROLAN_WASM_SHA256)
configure_file(${INDEX_IN} ${WEB_DIR}/index.html @ONLY)

# What the worker keeps: the page itself (as ./, which is what a visit asks for, from index.html)
# and every file under its versioned name, each with its digest.
file(SHA256 ${WEB_DIR}/index.html digest)
set(entries "  ['./', '${digest}'],\n")
foreach(file ${FILES})
  file(SHA256 ${WEB_DIR}/${file} digest)
  string(APPEND entries "  ['${file}?v=${TIVROLAN_BUILD}', '${digest}'],\n")
  if(file IN_LIST BARE)
    string(APPEND entries "  ['${file}', '${digest}'],\n")
  endif()
endforeach()
set(TIVROLAN_PAGE_CACHE "[\n${entries}]")
configure_file(${SW_IN} ${WEB_DIR}/sw.js @ONLY)

# Compressed copies, the smallest each compressor makes, with no name or time in them (the same
# build gives the same bytes); none where it would not be smaller.
foreach(file index.html sw.js ${FILES})
  set(plain ${WEB_DIR}/${file})
  file(SIZE ${plain} plain_bytes)
  foreach(kind gz br)
    if(kind STREQUAL "gz")
      execute_process(COMMAND ${GZIP} -9 -n -c ${plain} OUTPUT_FILE ${plain}.gz.tmp COMMAND_ERROR_IS_FATAL ANY)
    else()
      execute_process(COMMAND ${BROTLI} -q 11 -c ${plain} OUTPUT_FILE ${plain}.br.tmp COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(SIZE ${plain}.${kind}.tmp packed_bytes)
    if(packed_bytes LESS plain_bytes)
      file(RENAME ${plain}.${kind}.tmp ${plain}.${kind})
    else()
      file(REMOVE ${plain}.${kind}.tmp ${plain}.${kind})
    endif()
  endforeach()
endforeach()
