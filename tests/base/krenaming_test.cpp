/*
 * Tests the two renaming strategies that make clashing names unique. KNumberRenamingStrategy
 * appends a repeat count and remembers its results. KFbxRenamingStrategy turns exact and case-only
 * clashes into _ncl suffixes when writing (eToFile) and strips them again when reading
 * (eFromFile). Feed runs a list of names through one strategy instance, so state carries over from
 * step to step.
 */
#include "base/krenaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/kalloc.h"

namespace {

// Feeds names in order through one strategy; expects each result and whether
// the strategy reported a change.
struct Step {
    const char* in;
    const char* out;
    bool changed;
};

// Each step also checks that renaming changes only the current name and leaves the initial name as
// given.
void Feed(KRenamingStrategy& s, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.in);
        KName name(step.in);
        EXPECT_EQ(s.Rename(name), step.changed);
        EXPECT_STREQ(name.GetCurrentName(), step.out);
        EXPECT_STREQ(name.GetInitialName(), step.in);
    }
}

TEST(KNumberRenamingStrategy, CountsRepeatsAndForgetsOnClear) {
    KNumberRenamingStrategy s;
    // Matching is case-sensitive, so "box" is a new name; each repeat of "Box" gets the next
    // count.
    Feed(s, {{"Box", "Box", false},
             {"Box", "Box1", true},
             {"Sphere", "Sphere", false},
             {"Box", "Box2", true},
             {"box", "box", false}});
    // Clear forgets all names seen, so "Box" is new again.
    s.Clear();
    Feed(s, {{"Box", "Box", false}});
    KRenamingStrategy* clone = s.Clone();
    ASSERT_NE(clone, nullptr);
    Feed(*clone, {{"Box", "Box", false}});  // a clone starts empty
    KDelete(clone);
}

TEST(KNumberRenamingStrategy, SkipsNumbersAlreadyTaken) {
    KNumberRenamingStrategy later;  // a result taken afterwards by a name as given
    // The given "Box1" clashes with the earlier result Box1, so it gets its own first count and
    // becomes Box11.
    Feed(later, {{"Box", "Box", false}, {"Box", "Box1", true}, {"Box1", "Box11", true}});
    KNumberRenamingStrategy earlier;  // a number taken before by a name as given
    // The second "Box" would be Box1, but that name was given first, so it moves on to Box2. The
    // given "Box2" then clashes and becomes Box21, and the next "Box" skips to Box3.
    Feed(earlier, {{"Box1", "Box1", false},
                   {"Box", "Box", false},
                   {"Box", "Box2", true},
                   {"Box2", "Box21", true},
                   {"Box", "Box3", true}});
}

// The previous rule (name plus its repeat count, results not remembered), kept
// to check that sequences it already made unique are renamed exactly as before.
std::vector<std::string> CountOnlyRenaming(const std::vector<std::string>& names) {
    // Holds each given name with the number of repeats seen so far; results are never added, so a
    // result can equal a later given name.
    std::vector<std::pair<std::string, int>> seen;
    std::vector<std::string> out;
    for (const std::string& name : names) {
        auto it = std::find_if(seen.begin(), seen.end(), [&](auto& e) { return e.first == name; });
        if (it == seen.end()) {
            seen.emplace_back(name, 0);
            out.push_back(name);
        } else {
            // Pre-increment, so the first repeat gets 1.
            out.push_back(name + std::to_string(++it->second));
        }
    }
    return out;
}

TEST(KNumberRenamingStrategy, ResultsAreUniqueAndUniqueOnesUnchanged) {
    const char* alphabet[] = {"Box", "Box1", "Box2", "Box11", "box", "Box21"};
    uint32_t seed = 7;
    int unchangedSequences = 0;
    for (int round = 0; round < 400; ++round) {
        // Sequence lengths run from 2 to 10.
        std::vector<std::string> names(2 + round % 9);
        // A fixed linear congruential sequence keeps the runs repeatable; >> 16 & 3 picks one of
        // the first four entries, so repeats are common.
        for (std::string& n : names) n = alphabet[(seed = seed * 1103515245u + 12345u) >> 16 & 3];
        // On odd rounds the last name can also be "box" or "Box21".
        if (round % 2) names.back() = alphabet[seed % 6];
        KNumberRenamingStrategy s;
        std::vector<std::string> out;
        for (const std::string& n : names) {
            KName name(n.c_str());
            s.Rename(name);
            out.emplace_back(name.GetCurrentName());
        }
        SCOPED_TRACE(::testing::PrintToString(names));
        std::vector<std::string> sorted = out;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, any duplicate would sit next to its twin.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        std::vector<std::string> before = CountOnlyRenaming(names);
        std::sort(before.begin(), before.end());
        // Only when the count-only rule already gives unique results must the outputs match it
        // exactly.
        if (std::adjacent_find(before.begin(), before.end()) == before.end()) {
            EXPECT_EQ(out, CountOnlyRenaming(names));
            ++unchangedSequences;
        }
    }
    EXPECT_GT(unchangedSequences, 20);  // the comparison did run
}

TEST(KFbxRenamingStrategy, EncodingClashes) {
    KFbxRenamingStrategy s(KFbxRenamingStrategy::eToFile);
    // An exact repeat gets _ncl1_ and a repeat number. A case-only clash is written in the
    // first-seen spelling with _ncl2_ and then ul or lu plus a bit mask of the changed positions:
    // box differs at position 0 (1), BoX at 2 (4), and bOX lowers 0 (1) and raises 1 and 2 (2 + 4
    // = 6).
    Feed(s, {{"Box", "Box", false},
             {"Box", "Box_ncl1_1", true},
             {"box", "Box_ncl2_ul1", true},
             {"BoX", "Box_ncl2_lu4", true},
             {"bOX", "Box_ncl2_ul1lu6", true},
             {"box", "Box_ncl2_ul1_ncl1_1", true},  // the first box took Box_ncl2_ul1
             {"Box", "Box_ncl1_2", true},
             {"Cone", "Cone", false}});
    // Six of the eight steps changed the name. GetRenamed indexes those results in order, and
    // index 6 is past the end.
    EXPECT_EQ(s.GetRenamedCount(), 6);
    EXPECT_STREQ(s.GetRenamed(0), "Box_ncl1_1");
    EXPECT_EQ(s.GetRenamed(6), nullptr);
}

TEST(KFbxRenamingStrategy, ClashModesAndCaseSwitch) {
    KFbxRenamingStrategy exactOnly;
    // Mode 1 treats only exact repeats as clashes, and mode 2 only case-only ones.
    exactOnly.SetClashMode(1);
    Feed(exactOnly, {{"Box", "Box", false}, {"box", "box", false}, {"Box", "Box_ncl1_1", true}});
    KFbxRenamingStrategy caseOnly;
    caseOnly.SetClashMode(2);
    Feed(caseOnly, {{"Box", "Box", false}, {"Box", "Box", false}, {"box", "Box_ncl2_ul1", true}});
    KFbxRenamingStrategy noCase;
    // With case clashes off, a case-only variant passes unchanged even in the default mode.
    noCase.SetCaseClashOff(true);
    Feed(noCase, {{"Box", "Box", false}, {"box", "box", false}});
}

TEST(KFbxRenamingStrategy, DecodingRestoresNames) {
    KFbxRenamingStrategy s(KFbxRenamingStrategy::eFromFile);
    // Decoding reapplies the case mask to the stored spelling and drops any _ncl1_ repeat number
    // whatever its value; both suffixes of a doubled name are undone. In a name without suffixes,
    // characters other than letters and digits become '_'.
    Feed(s, {{"Box_ncl2_ul1", "box", true},
             {"Box_ncl1_1", "Box", true},
             {"Box_ncl2_lu4", "BoX", true},
             {"Box_ncl2_ul1lu6", "bOX", true},
             {"Box_ncl1_12", "Box", true},
             {"Box_ncl2_ul1_ncl1_1", "box", true},
             {"my box-1", "my_box_1", true},
             {"Box", "Box", false},
             {"Box_ncl2_ul99999999999999999999999", "box", true},
             {"_ncl2_ul1", "", true}});
    KFbxRenamingStrategy keep(KFbxRenamingStrategy::eFromFile);
    // With replacement off the space stays, and nothing is reported as changed.
    keep.SetReplaceCharacters(false);
    Feed(keep, {{"my box", "my box", false}});
}

TEST(KFbxRenamingStrategy, RoundTrips) {
    const char* names[] = {"Box", "box", "BOX", "bOx", "Box", "box", "Box", "A:B", "a:b"};
    KFbxRenamingStrategy enc(KFbxRenamingStrategy::eToFile);
    KFbxRenamingStrategy dec(KFbxRenamingStrategy::eFromFile);
    std::vector<std::string> written;
    // Each encoded name goes straight to a separate decoder, which must give back exactly the
    // input.
    for (const char* n : names) {
        KName name(n);
        enc.Rename(name);
        written.push_back(name.GetCurrentName());
        dec.Rename(name);
        EXPECT_STREQ(name.GetCurrentName(), n) << written.back();
    }
    // Every encoded name must differ from all earlier ones.
    for (size_t i = 0; i < written.size(); ++i)
        for (size_t j = 0; j < i; ++j) EXPECT_NE(written[i], written[j]);
}

TEST(KFbxRenamingStrategy, SeparatorAndNameSpace) {
    KFbxRenamingStrategy enc;
    // The first symbol is replaced by the second, so the decoder below swaps the arguments to
    // reverse it.
    enc.SetNameSpaceSymbol(":", "__");
    Feed(enc, {{"ns:Box", "ns__Box", true}});
    KFbxRenamingStrategy dec(KFbxRenamingStrategy::eFromFile);
    dec.SetNameSpaceSymbol("__", ":");
    Feed(dec, {{"ns__Box", "ns:Box", true}});
    KFbxRenamingStrategy plain(KFbxRenamingStrategy::eFromFile);
    // The second argument is a prefix left as it is; only "box_ncl2_lu1" is decoded, and bit 0
    // raises b to B.
    KName prefixed("Model::box_ncl2_lu1", "Model::");
    EXPECT_TRUE(plain.Rename(prefixed));
    EXPECT_STREQ(prefixed.GetCurrentName(), "Model::Box");
    KString text("a b:c!");
    // Spaces and '!' become '_', but ':' is kept.
    plain.ReplaceNonAlphaNum(text, '_');
    EXPECT_STREQ(text.Buffer(), "a_b:c_");
}

TEST(KFbxRenamingStrategy, LongNamesStayDefined) {
    std::string upper(100, 'A');
    std::string lower = upper;
    // Position 0 differs, which is bit 0 of the mask.
    lower[0] = 'a';
    lower[80] = 'a';  // beyond the mask: not recorded
    KFbxRenamingStrategy enc;
    Feed(enc, {{upper.c_str(), upper.c_str(), false}});
    KName name(lower.c_str());
    EXPECT_TRUE(enc.Rename(name));
    // Only position 0 is encoded, giving ul1 even though position 80 differs too.
    EXPECT_EQ(std::string(name.GetCurrentName()), upper + "_ncl2_ul1");
}

TEST(KFbxRenamingStrategy, CloneKeepsSettingsNotNames) {
    KFbxRenamingStrategy s;
    s.SetClashMode(1);
    Feed(s, {{"Box", "Box", false}});
    KRenamingStrategy* clone = s.Clone();
    ASSERT_NE(clone, nullptr);
    // The clone keeps clash mode 1, so "box" passes unchanged, but not the names seen, so the
    // first "Box" is new.
    Feed(*clone, {{"Box", "Box", false}, {"box", "box", false}, {"Box", "Box_ncl1_1", true}});
    KDelete(clone);
}

}  // namespace
