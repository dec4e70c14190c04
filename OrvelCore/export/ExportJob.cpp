/*
 * Maps a job's status to its fixed text and tells whether it is final; both functions depend on
 * nothing but the value passed in.
 */
#include "OrvelCore/export/ExportJob.h"

namespace orvel {

std::string_view rawValue(ExportJob::Status status)
{
    switch (status) {
    case ExportJob::Status::waiting:
        return "waiting";
    case ExportJob::Status::rendering:
        return "rendering";
    case ExportJob::Status::completed:
        return "completed";
    case ExportJob::Status::failed:
        return "failed";
    case ExportJob::Status::cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enumerators, which then reads as "waiting".
    return "waiting";
}

bool isFinished(ExportJob::Status status)
{
    return status == ExportJob::Status::completed || status == ExportJob::Status::failed ||
           status == ExportJob::Status::cancelled;
}

} // namespace orvel
