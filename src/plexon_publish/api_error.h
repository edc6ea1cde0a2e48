#pragma once
// The error body both remote services (publishing and explanations) answer
// with: {"error": "<message>"}.

#include <string>

#include "json/record.h"

namespace veltraxin::plexon_publish {

struct ApiError {
  std::string error;
};

}  // namespace veltraxin::plexon_publish

namespace veltraxin::json {

template <>
struct RecordForm<plexon_publish::ApiError> {
  static constexpr std::string_view name = "ApiError";
  static constexpr auto fields =
      std::make_tuple(required("error", &plexon_publish::ApiError::error));
};

}  // namespace veltraxin::json
