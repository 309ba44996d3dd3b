// Constants that one value is compared with by "=" in their written order
// (the items of an IN list, the constants of a chain "column = constant OR
// ..."), kept sorted so that the first equal one is found by halving
// rather than by a walk over all of them for every record.
//
// The set answers exactly what comparing in turn would: equality is always
// decided by the solver's own comparison (CompareVariants with the
// predicate's flags); the sorted keys only choose the few constants that can
// be equal.  Numbers are keyed by their real value (an integer and a real
// are equal only if their reals are), dates by their day number, texts by
// the collation units of the engine's own collation (texts whose units
// differ never compare equal; case and accents are the comparison's to
// decide).  A set searches only a value of its constants' kind: an integer
// or a real for numbers, a date for dates, a text for texts, and texts only
// while no language driver does the comparing.  For any other value, and
// for constants of mixed or other kinds, the caller compares in turn, so
// that type mismatches stay the comparisons' errors.  A null value equals
// nothing and is the caller's to answer.
//
// Built once from the constants' values, given all at once or one by one
// (Add, then Finish; binding makes a new one); read by one thread at a
// time.  The set keeps only its keys: a number or a date as its tag and
// bits beside the key (some 24 bytes a constant, not a copy of the value),
// a text as its value beside its units.  Uses the solver and the session's
// services it is given, which outlive it.
#pragma once

#include "VlxVariant.h"

#include <cstdint>
#include <string>
#include <vector>

class TVlxServices;
class TVlxSolver;

class TVlxSqlConstantSet {
public:
    // Shorter lists and chains are compared in turn.
    static constexpr size_t kMinConstants = 8;

    // flags: the comparison flags the predicates compare texts with.
    // Without values the constants come through Add, then Finish.
    TVlxSqlConstantSet(TVlxSolver& solver, const TVlxServices& services, uint8_t flags);
    TVlxSqlConstantSet(const std::vector<TVlxVariant>& values, TVlxSolver& solver, const TVlxServices& services,
                       uint8_t flags);

    // Adds the next constant in written order (a text is moved out of the
    // value, which may then be reused); false once the constants make no
    // set, so that the rest need not be added.  expected: how many
    // constants there will be, for the first keyed kind's keys to reserve.
    bool Add(TVlxVariant&& value, size_t expected = 0);
    // Sorts the keys once every constant was added.
    void Finish();

    // False when the constants make no set (too few, mixed kinds, a kind
    // the set does not key, a text the prefix flag would cut).
    bool Usable() const { return kind_ != kNone; }
    // The position (from 0, in written order) of the first constant the
    // value compares equal with, Count() for none; -1 when the value is
    // null or not of the set's kind.
    int32_t FirstEqual(const TVlxVariant& value) const;
    int32_t Count() const { return count_; }
    // The position of the first null constant, of the first other one;
    // Count() for none.
    int32_t FirstNull() const { return firstNull_ < 0 ? count_ : firstNull_; }
    int32_t FirstNotNull() const { return firstNotNull_ < 0 ? count_ : firstNotNull_; }
    bool LastIsNull() const { return lastIsNull_; }

private:
    enum TKind : uint8_t { kNone, kNumbers, kDates, kTexts };
    // A number or a date: its real, and its tag and bits, which are the
    // whole value as the solver compares it.
    struct TNumberKey {
        double Key;
        int64_t Bits;
        int32_t Position;
        uint16_t Tag;
    };
    struct TTextKey {
        std::u16string Units;
        TVlxVariant Value;
        int32_t Position;
    };

    std::u16string Units(const std::u16string& text) const;
    // The first of the candidates that compares equal with the value; -2
    // when the comparison fails.
    int32_t FirstOf(const TVlxVariant& value, int32_t best, int32_t candidate, const TVlxVariant& constant) const;
    int32_t FirstOf(const TVlxVariant& value, int32_t best, const TNumberKey& candidate) const;

    TVlxSolver& solver_;
    const TVlxServices& services_;
    uint8_t flags_;
    TKind kind_ = kNone;
    // The kind of the constants added so far (vtNull before the first that
    // is not null, vtEmpty once they make no set).
    uint16_t adding_ = vtNull;
    int32_t count_ = 0;
    int32_t firstNull_ = -1;
    int32_t firstNotNull_ = -1;
    bool lastIsNull_ = false;
    std::vector<TNumberKey> numbers_;
    std::vector<TTextKey> texts_;
    // The constant a number key stands for, while it is compared.
    mutable TVlxVariant constant_;
};
