// A check's result as JSON: how a forked check hands its result to the
// validator, and the check objects of the --json report.
#pragma once

#include <nlohmann/json.hpp>

#include "validate/validate.h"

namespace validate {

nlohmann::json valueToJson(const Value& v);
Value valueFromJson(const nlohmann::json& j);
// Without check and module: those are the report's to add.
nlohmann::json findingToJson(const Finding& f);
Finding findingFromJson(const nlohmann::json& j);
nlohmann::json resultToJson(const CheckResult& r);
CheckResult resultFromJson(const nlohmann::json& j);

}  // namespace validate
