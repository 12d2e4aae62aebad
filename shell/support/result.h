// A value or a user-facing error text. Failures in the shell are values, never exceptions that
// escape a module: every fallible call returns Result<T>. Only a programming error throws (a
// command name registered twice), so that it cannot go unnoticed.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mirovela {

struct Error {
    std::string message;

    // The module's own sentence followed by ": " and the system's description.
    static Error with_cause(std::string_view sentence, std::string_view cause) {
        return Error{std::string(sentence) + ": " + std::string(cause)};
    }
};

template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_value(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(m_value); }
    const T& value() const& { return std::get<T>(m_value); }
    T&& value() && { return std::get<T>(std::move(m_value)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<Error>(m_value); }
    Error take_error() && { return std::get<Error>(std::move(m_value)); }

  private:
    std::variant<T, Error> m_value;
};

struct Unit {};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }
    Error take_error() && { return std::move(m_error); }
    void value() && {}

  private:
    Error m_error;
    bool m_failed = false;
};

} // namespace mirovela

// Propagates a failure to the caller; evaluates to the value otherwise.
#define TRY(expression)                                                                                      \
    ({                                                                                                       \
        auto _try_result = (expression);                                                                     \
        if (!_try_result.ok())                                                                               \
            return std::move(_try_result).take_error();                                                      \
        std::move(_try_result).value();                                                                      \
    })
