/*
 * Turns a refusal's kind into its fixed console line, with the subject put in where the line has a
 * place for it. A kind without a case here gives nullopt, never an empty string, so callers must
 * test the result.
 */
#include "app/refusal_lines.hpp"

#include "common/text.hpp"

namespace tort {

std::optional<std::string> RefusalLine(const Refusal& refusal) {
    using Kind = Refusal::Kind;
    switch (refusal.kind) {
        case Kind::UnknownDataType:
            return "ERROR DATA: TYPE NOT ALLOWED";
        case Kind::FileTypeNotAllowed:
            return Format("ERROR FILE: DATA TYPE NOT ALLOWED {0}", refusal.subject);
        case Kind::PointsFileUnreadable:
            return Format("ERROR FILE: PROBLEM TO READ FILE '{0}'", refusal.subject);
        case Kind::PointsNotThreeFields:
            return "ERROR COORDINATES: 3 COORDINATES ARE REQUIRED X;Y;Z";
        case Kind::PointsOutsideImage:
            return "ERROR COORDINATES: DO NOT MATCH IMAGE";
        default:
            return std::nullopt;
    }
}

}  // namespace tort
