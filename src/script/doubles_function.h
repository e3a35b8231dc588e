// The C type of a function of N doubles returning a double, double(double, ..., double),
// for declaring the engine functions from their rows (script/engine_function_rows.h).
// Nothing is included here: the generated code of an export declares them with it.
#pragma once

template <int N, typename... Doubles>
struct DoublesFunction : DoublesFunction<N - 1, double, Doubles...> {};
template <typename... Doubles>
struct DoublesFunction<0, Doubles...> {
    using type = double(Doubles...);
};
