#pragma once
// tqv-com: a command-line automation client. Creates a class by ProgID or
// CLSID and calls its methods and properties by name through IDispatch.
#include <ostream>
#include <string>
#include <vector>

namespace tqv::comtool {

// args: the arguments after the program name. Results go to out, failures
// (with the HRESULT in hex and the error information) to err. Returns the
// process exit code: 0 success, 1 a call or the creation failed, 2 usage.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tqv::comtool
