// The options a check's child process needs, as one command-line argument:
// where there is no fork, the child is a new validator process.
#pragma once

#include <string>

#include "validate/validate.h"

namespace validate {

std::string childOptionsText(const ValidateOptions& options);
// Throws std::exception for a text childOptionsText did not make.
ValidateOptions childOptionsFrom(const std::string& text);

}  // namespace validate
