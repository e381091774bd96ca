#pragma once

// A value or an error, returned instead of throwing.
//
//     qv::Result<int, std::string> parse(std::string_view text)
//     {
//         if (text.empty())
//             return qv::ErrorResult("empty text");
//         return 42;
//     }
//
// `T` may be a reference (the result then refers into an object that must
// outlive it) or void (success or error only). Reading the alternative that
// is not held throws std::bad_variant_access: callers test first.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qv {

template <typename E>
struct ErrorResult {
    template <typename... Args>
        requires std::is_constructible_v<E, Args&&...>
    explicit(false) ErrorResult(Args&&... args)
        : error(std::forward<Args>(args)...)
    {
    }
    E error;
};

ErrorResult(const char*) -> ErrorResult<std::string>;
ErrorResult(std::string) -> ErrorResult<std::string>;
template <typename E>
ErrorResult(E) -> ErrorResult<E>;

namespace detail {

template <typename T>
struct ResultStorage {
    using type = T;
};
template <typename T>
struct ResultStorage<T&> {
    using type = std::reference_wrapper<T>;
};
template <>
struct ResultStorage<void> {
    using type = std::monostate;
};

} // namespace detail

template <typename T, typename E>
class Result {
    using Stored = typename detail::ResultStorage<T>::type;

public:
    using value_type = T;
    using error_type = E;

    // Success of a Result<void, E>.
    Result()
        requires std::is_void_v<T>
        : v_(std::in_place_index<0>)
    {
    }

    template <typename U>
        requires(!std::is_void_v<T> && std::is_constructible_v<Stored, U &&>
                 && !std::is_same_v<std::remove_cvref_t<U>, Result>
                 && !std::is_same_v<std::remove_cvref_t<U>, ErrorResult<E>>)
    Result(U&& value)
        : v_(std::in_place_index<0>, std::forward<U>(value))
    {
    }

    Result(ErrorResult<E> error)
        : v_(std::in_place_index<1>, std::move(error))
    {
    }

    // An error of another type that makes an E (a text literal for a string).
    template <typename F>
        requires(!std::is_same_v<F, E> && std::is_constructible_v<E, F &&>)
    Result(ErrorResult<F> error)
        : v_(std::in_place_index<1>, ErrorResult<E>(std::move(error.error)))
    {
    }

    bool hasValue() const { return v_.index() == 0; }
    bool hasError() const { return v_.index() == 1; }
    explicit operator bool() const { return hasValue(); }

    decltype(auto) value() &
        requires(!std::is_void_v<T>)
    {
        return unwrap(std::get<0>(v_));
    }
    decltype(auto) value() const&
        requires(!std::is_void_v<T>)
    {
        return unwrap(std::get<0>(v_));
    }
    decltype(auto) value() &&
        requires(!std::is_void_v<T>)
    {
        if constexpr (std::is_reference_v<T>)
            return std::get<0>(v_).get();
        else
            return T(std::move(std::get<0>(v_)));
    }

    E& error() & { return std::get<1>(v_).error; }
    const E& error() const& { return std::get<1>(v_).error; }
    E error() && { return std::move(std::get<1>(v_).error); }

    const std::variant<Stored, ErrorResult<E>>& variant() const { return v_; }

private:
    template <typename S>
    static decltype(auto) unwrap(S& stored)
    {
        if constexpr (std::is_reference_v<T>)
            return stored.get();
        else
            return (stored);
    }

    std::variant<Stored, ErrorResult<E>> v_;
};

} // namespace qv
