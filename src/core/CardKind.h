#pragma once

namespace glint {

// Where a KV1300-I card stands, as its version text says: "(室内)" or "(室外)".
enum class CardKind { Neither, Indoor, Outdoor };

} // namespace glint
