// Rows of parameterised tables carry a `name` saying the case; with these
// the rows print as that name and the instances of a table are named after
// their rows.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pelmar::testing {

template <typename Row>
concept NamedRow = requires(const Row& row) {
    row.name;
};

// GoogleTest finds PrintTo next to the row's type, so bring it in with a
// using-declaration in the namespace that holds the rows.
template <NamedRow Row> void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// The last argument of INSTANTIATE_TEST_SUITE_P: names each instance after
// its row.
struct RowName {
    template <typename Info> std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

} // namespace pelmar::testing
