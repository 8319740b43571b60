// Code loaded into this process (a module of the program, an import plug-in,
// the page-flip driver): only a file that nobody else can have put there or
// changed, and the very file that was checked. The file is opened once, its
// descriptor and its folder are checked, and the library is loaded through
// that descriptor, so a file swapped in after the check is never the one
// loaded.
#pragma once

#include <string>

namespace lentiva::platform {

// Opens the file at the absolute `path` for reading when it may be loaded as
// code, and returns the descriptor (the caller closes it); -1 when refused.
// The file must be a regular file that belongs to the user this program runs
// as or to root, that neither its group nor others may write, in a folder
// that belongs to the user or root and that neither its group nor others may
// write unless it is sticky (no one else can then replace the file). A final
// link is followed only to a file and folder that pass the same checks.
int OpenTrustedCodeFile(const std::string& path);

// Loads the library at `path` through the descriptor OpenTrustedCodeFile
// gave (RTLD_NOW | RTLD_LOCAL); null when refused or when it does not load.
// The loader's error names the descriptor ("/proc/self/fd/" and its number,
// spelled with empty components and "." of this load's own). Any thread.
void* LoadTrustedLibrary(const std::string& path);
// Releases a library LoadTrustedLibrary gave (null does nothing).
void UnloadTrustedLibrary(void* library);

}  // namespace lentiva::platform
