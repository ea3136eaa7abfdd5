// The table of ART's rules (art_rules.def), and failing by one of them as
// ART's CheckJNI does: one line saying what was wrong and in which
// function, the rule it breaks and the ART source it follows, the Java
// stack of the thread, and the abort.
#pragma once

#include <stddef.h>

namespace artcheck {

enum class Rule {
#define RULE(name, source, what) name,
#include "art_rules.def"
#undef RULE
};

struct RuleRow {
    const char* name;
    const char* source;  // the function of ART's the rule follows
    const char* what;
};

constexpr RuleRow kRules[] = {
#define RULE(name, source, what) {#name, source, what},
#include "art_rules.def"
#undef RULE
};
constexpr size_t kRuleCount = sizeof(kRules) / sizeof(kRules[0]);

constexpr const RuleRow& ruleRow(Rule r) {
    return kRules[static_cast<size_t>(r)];
}

[[noreturn]] __attribute__((format(printf, 3, 4))) void fail(Rule rule, const char* function,
                                                             const char* fmt, ...);

}  // namespace artcheck
