// vostel-idl OUTPUT.idl: writes the type library's IDL (type_library_idl.h).
// Built for the build machine, also when the rest builds for the platform.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "vostel/type_library_idl.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vostel-idl OUTPUT.idl\n";
    return 2;
  }
  const std::string idl = vostel::TypeLibraryIdl();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << idl;
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
