// The start-up floor: a C++ program that loads the shared libraries the
// program loads and does nothing else, so that a start-up benchmark weighs
// what the program adds to /bin/true plus the dynamic loading.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string name = argc > 0 ? argv[0] : "";
  return std::fflush(stdout) == 0 && !name.empty() ? 0 : 1;
}
