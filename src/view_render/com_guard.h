#pragma once
// Scoped COM initialisation. There is no COM here: the guard keeps its place (and a success
// result) so the code that relies on its lifetime reads the same on every platform.
#include <cstdint>

class FCAutoInitializeCOM {
public:
    FCAutoInitializeCOM() = default;
    FCAutoInitializeCOM(const FCAutoInitializeCOM&) = delete;
    FCAutoInitializeCOM& operator=(const FCAutoInitializeCOM&) = delete;
    virtual ~FCAutoInitializeCOM() = default;

    std::int32_t GetResult() const { return m_result; }

private:
    std::int32_t m_result = 0;
};
