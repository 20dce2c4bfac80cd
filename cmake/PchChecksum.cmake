# cmake -DCOMPILER=<c++> -DHEADER=<header> -DOUT=<file> -DFLAGS=<flags> -P PchChecksum.cmake
#
# Writes a checksum of what a precompiled header is made of: the header
# preprocessed under the options it is compiled with, without line markers
# (so the folder of the checkout does not count).
execute_process(
  COMMAND ${COMPILER} ${FLAGS} -E -P -x c++ -include ${HEADER} /dev/null
  OUTPUT_VARIABLE text
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot preprocess ${HEADER}")
endif()
string(SHA256 sum "${COMPILER} ${FLAGS}\n${text}")
file(WRITE ${OUT}.new "${sum}\n")
file(RENAME ${OUT}.new ${OUT})
