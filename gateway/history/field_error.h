// A request's value that is refused, with the name of the field it came in: the API answers
// it as a problem naming the field, the tool as the option's name.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::gateway::history {

class FieldError : public std::invalid_argument {
  public:
    FieldError(std::string field, const std::string& message)
        : std::invalid_argument(message), field_(std::move(field)) {}
    const std::string& field() const { return field_; }

  private:
    std::string field_;
};

}  // namespace velmora::gateway::history
