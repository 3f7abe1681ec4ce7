// A small stand-in for GoogleTest, enough to build the rasterizer's
// comparison tests (tests/raster) for the page, where GoogleTest itself is
// not available: TEST, typed tests (TYPED_TEST over ::testing::Types), the
// EXPECT_/ASSERT_ comparisons with streamed messages, SCOPED_TRACE and
// GTEST_SKIP. main() runs every test and ends with
// "N passed, N failed, N skipped"; the exit code is 1 when any failed.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace gtest_shim {

struct Test {
    const char* suite;
    const char* name;
    void (*body)();
};

inline std::vector<Test>& tests() {
    static std::vector<Test> all;
    return all;
}
inline std::vector<std::string>& traces() {
    static std::vector<std::string> stack;
    return stack;
}
struct Outcome {
    bool failed = false;
    bool skipped = false;
};
inline Outcome& outcome() {
    static Outcome current;
    return current;
}

struct Registrar {
    Registrar(const char* suite, const char* name, void (*body)()) { tests().push_back({suite, name, body}); }
};

class Message {
public:
    template <typename T>
    Message& operator<<(const T& value) {
        text_ << value;
        return *this;
    }
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
};

// `reporter = Message() << ...` reports once the message is complete.
struct Failure {
    const char* file;
    int line;
    std::string what;
    void operator=(const Message& message) const {
        outcome().failed = true;
        std::printf("%s:%d: Failure\n  %s\n", file, line, what.c_str());
        const std::string extra = message.str();
        if (!extra.empty()) std::printf("  %s\n", extra.c_str());
        for (auto it = traces().rbegin(); it != traces().rend(); ++it) std::printf("  trace: %s\n", it->c_str());
    }
};
struct Skip {
    void operator=(const Message& message) const {
        outcome().skipped = true;
        std::printf("  skipped: %s\n", message.str().c_str());
    }
};

// Values that cannot be streamed (enum classes) print as their number.
template <typename T, typename = void>
struct Streamable : std::false_type {};
template <typename T>
struct Streamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

template <typename T>
void print(std::ostream& out, const T& value) {
    if constexpr (Streamable<T>::value)
        out << value;
    else if constexpr (std::is_enum_v<T>)
        out << static_cast<long long>(value);
    else
        out << "(value)";
}

template <typename A, typename B>
std::string compared(const char* op, const char* a, const char* b, const A& va, const B& vb) {
    std::ostringstream out;
    out << "expected " << a << " " << op << " " << b << ", got ";
    print(out, va);
    out << " and ";
    print(out, vb);
    return out.str();
}

class ScopedTrace {
public:
    template <typename T>
    ScopedTrace(const char* file, int line, const T& value) {
        std::ostringstream out;
        out << file << ":" << line << ": " << value;
        traces().push_back(out.str());
    }
    ScopedTrace(const char* file, int line, const Message& message) : ScopedTrace(file, line, message.str()) {}
    ~ScopedTrace() { traces().pop_back(); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;
};

inline int runAll() {
    int passed = 0, failed = 0, skipped = 0;
    for (const Test& t : tests()) {
        std::printf("[ RUN      ] %s.%s\n", t.suite, t.name);
        outcome() = Outcome();
        t.body();
        traces().clear();
        const char* verdict = outcome().failed ? "[  FAILED  ]" : outcome().skipped ? "[  SKIPPED ]" : "[       OK ]";
        std::printf("%s %s.%s\n", verdict, t.suite, t.name);
        (outcome().failed ? failed : outcome().skipped ? skipped : passed) += 1;
    }
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    return failed == 0 ? 0 : 1;
}

template <class T>
struct TypeTag {
    using type = T;
};
template <template <class...> class List, class... T, class F>
void forEachType(List<T...>, F run) {
    (run(TypeTag<T>{}), ...);
}

}  // namespace gtest_shim

namespace testing {
template <class... T>
struct Types {};
class Test {};
using ::gtest_shim::Message;
}  // namespace testing

#define TEST(suite, name)                                                                          \
    static void suite##_##name##_body();                                                           \
    static const ::gtest_shim::Registrar suite##_##name##_registrar(#suite, #name,                 \
                                                                     &suite##_##name##_body);      \
    static void suite##_##name##_body()

// A typed test runs its body once per type of its suite's list, as one test.
#define TYPED_TEST_SUITE(suite, types) using suite##_shim_types = types
#define TYPED_TEST(suite, name)                                                                    \
    template <class TypeParam>                                                                     \
    static void suite##_##name##_typed();                                                          \
    TEST(suite, name) {                                                                            \
        ::gtest_shim::forEachType(suite##_shim_types{},                                            \
                                  [](auto tag) { suite##_##name##_typed<typename decltype(tag)::type>(); }); \
    }                                                                                              \
    template <class TypeParam>                                                                     \
    static void suite##_##name##_typed()

#define GTEST_SHIM_COMPARE_(a, b, op, onFailure)                                                   \
    if ((a)op(b)) {                                                                                \
    } else                                                                                         \
        onFailure ::gtest_shim::Failure{__FILE__, __LINE__,                                        \
                                        ::gtest_shim::compared(#op, #a, #b, (a), (b))} =           \
            ::gtest_shim::Message()

#define EXPECT_EQ(a, b) GTEST_SHIM_COMPARE_(a, b, ==, )
#define EXPECT_NE(a, b) GTEST_SHIM_COMPARE_(a, b, !=, )
#define EXPECT_LT(a, b) GTEST_SHIM_COMPARE_(a, b, <, )
#define EXPECT_LE(a, b) GTEST_SHIM_COMPARE_(a, b, <=, )
#define EXPECT_GT(a, b) GTEST_SHIM_COMPARE_(a, b, >, )
#define EXPECT_GE(a, b) GTEST_SHIM_COMPARE_(a, b, >=, )
#define ASSERT_EQ(a, b) GTEST_SHIM_COMPARE_(a, b, ==, return)
#define ASSERT_NE(a, b) GTEST_SHIM_COMPARE_(a, b, !=, return)
#define ASSERT_LT(a, b) GTEST_SHIM_COMPARE_(a, b, <, return)
#define ASSERT_GT(a, b) GTEST_SHIM_COMPARE_(a, b, >, return)
#define EXPECT_TRUE(c) GTEST_SHIM_COMPARE_(static_cast<bool>(c), true, ==, )
#define EXPECT_FALSE(c) GTEST_SHIM_COMPARE_(static_cast<bool>(c), false, ==, )
#define ASSERT_TRUE(c) GTEST_SHIM_COMPARE_(static_cast<bool>(c), true, ==, return)
#define GTEST_SKIP() return ::gtest_shim::Skip() = ::gtest_shim::Message()
#define GTEST_SHIM_CONCAT2_(a, b) a##b
#define GTEST_SHIM_CONCAT_(a, b) GTEST_SHIM_CONCAT2_(a, b)
#define SCOPED_TRACE(value) \
    const ::gtest_shim::ScopedTrace GTEST_SHIM_CONCAT_(gtest_shim_trace_, __LINE__)(__FILE__, __LINE__, (value))
