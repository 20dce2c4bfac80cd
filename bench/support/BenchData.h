#pragma once

// Realistic package contents for the benchmarks, and the outside programs
// their floors run.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace benchdata {

// Text that deflates about as source files and markup do.
std::string Text(std::mt19937& rng, size_t size);
// Bytes that do not deflate: images, archives, fonts.
std::string Noise(std::mt19937& rng, size_t size);
// Runs a program (looked up in PATH) in the folder; its exit status, -1
// when it could not start or a signal ended it.
int Run(const std::vector<std::string>& arguments, const std::string& folder = {});
// Zips the folder's tree into a YXP package as the program makes one: a
// stored "mimetype" entry first, then the files deflated. 0 on success.
int ZipAsThePackerDoes(const std::string& folder, const std::string& package);
// Readies this process's heap as the program readies its own before every
// command, so that code of the program timed here allocates as it does
// there (and not as the C library's defaults would, handing freed memory
// back and faulting it in again on the next round). Call it before the
// first round; calls after the first do nothing.
void HeapAsInTheProgram();

}  // namespace benchdata
