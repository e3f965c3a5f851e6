#pragma once
// The two exceptions of the class library. Every other library failure is answered by a return
// value; these two mark a size past a container's limit or an allocation that failed
// (CMemoryException) and a negative index or count or an operation a class does not support
// (CNotSupportedException).
#include <exception>

class CMemoryException : public std::exception {
public:
    const char* what() const noexcept override { return "out of memory or size limit exceeded"; }
};

class CNotSupportedException : public std::exception {
public:
    const char* what() const noexcept override { return "operation not supported"; }
};

[[noreturn]] void ThrowMemoryException();
[[noreturn]] void ThrowNotSupportedException();
