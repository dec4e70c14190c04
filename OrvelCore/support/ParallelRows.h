#pragma once

#include <cstdint>
#include <functional>

namespace orvel {

// Runs body(first, last) over consecutive slices of the rows [0, rows) on the
// machine's cores and returns when all are done. Small jobs run on the calling
// thread. The first exception thrown by a slice is rethrown after every slice
// has finished.
void parallelRows(std::int64_t rows, const std::function<void(std::int64_t first, std::int64_t last)>& body,
                  std::int64_t minRowsPerSlice = 16);

// While one is alive on a thread, parallelRows called there runs every row on
// that thread: for work that a pool already spreads over the cores, one job
// per thread, where more threads per job would only contend.
class SerialRowsScope {
public:
    SerialRowsScope();
    ~SerialRowsScope();
    SerialRowsScope(const SerialRowsScope&) = delete;
    SerialRowsScope& operator=(const SerialRowsScope&) = delete;

private:
    bool previous_;
};

} // namespace orvel
