/*
 * Builds LLRPStatus elements from a code and text, or from a Problem that locates a fault.
 * FieldFault turns a field name into an index and calls ParameterStatus, which packs a Problem for
 * the overload that nests the errors. FieldStatus attaches its field error directly, since that
 * field belongs to the message itself.
 */
#include "codecs/llrp/status.h"

namespace velmora::llrp {
namespace {

Element FieldError(int field, std::uint16_t code) {
    Element error(par::FieldError);
    error.Set("FieldNum", static_cast<std::uint64_t>(field)).Set("ErrorCode", code);
    return error;
}

}  // namespace

Element Status(std::uint16_t code, std::string_view description) {
    Element status(par::LLRPStatus);
    status.Set("StatusCode", code).SetText("ErrorDescription", description);
    return status;
}

Element Status(const Problem& problem) {
    Element status = Status(problem.status, problem.description);
    if (problem.path.empty()) {
        // With no path the fault lies in the message, and a negative field index means no field is
        // blamed.
        if (problem.field >= 0) status.Add(FieldError(problem.field, problem.field_code));
        return status;
    }
    // Build the chain from the innermost parameter outwards.
    std::optional<Element> inner;
    // For path {A, B, C}, C is built first with parameter_code and any field error; B and then A
    // wrap it with PParameterError, giving A > B > C.
    for (std::size_t i = problem.path.size(); i-- > 0;) {
        Element error(par::ParameterError);
        const bool innermost = i + 1 == problem.path.size();
        error.Set("ParameterType", problem.path[i])
            .Set("ErrorCode", innermost ? problem.parameter_code : status::PParameterError);
        if (innermost && problem.field >= 0)
            error.Add(FieldError(problem.field, problem.field_code));
        if (inner) error.Add(std::move(*inner));
        inner = std::move(error);
    }
    status.Add(std::move(*inner));
    return status;
}

Element FieldStatus(std::uint16_t code, std::string_view description, int field,
                    std::uint16_t field_code) {
    Element status = Status(code, description);
    status.Add(FieldError(field, field_code));
    return status;
}

Element ParameterStatus(std::string_view description, std::vector<std::uint16_t> path,
                        std::uint16_t code, int field, std::uint16_t field_code) {
    Problem problem;
    problem.status = status::MParameterError;
    problem.description = std::string(description);
    problem.path = std::move(path);
    problem.parameter_code = code;
    problem.field = field;
    problem.field_code = field_code;
    return Status(problem);
}

Element FieldFault(std::string_view description, std::vector<std::uint16_t> path,
                   std::string_view field, std::uint16_t field_code) {
    // The index is taken before path is moved away. The path must not be empty, and its last type
    // must be one FindParameter knows.
    const int index = FindParameter(path.back())->FieldIndex(field);
    return ParameterStatus(description, std::move(path), status::PFieldError, index, field_code);
}

}  // namespace velmora::llrp
