// Storage of KFCurve in FBX field files.
//
// Key field versions, as read:
//   4000  "a" (auto) carries the next-left balance as one more number
//   4001  no weight letter after "s", "b" and "d"
//   4002+ weight letter after "s", "b" and "d"
//   4004  "n" after "C" (constant next) honoured; earlier versions are converted
//         (auto after linear: right balance -100; constant or linear before an
//         auto key: that side's balance 100)
//   4005  written by later tools: a stray letter may follow a key
// Older interpolation letters: "A" and "Z" (constant); "B", "H", "I", "O", "R"
// and "T" (cubic) followed by one tangent letter.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "animation/kfcurve.h"
#include "animation/kfcurvetangent.h"
#include "io/fbxfile/kfbx.h"

namespace {

constexpr int kKeyVersion = 4004;

// ---------------------------------------------------------------------------
// Writing

char WeightLetter(uint32_t weighted) {
    switch (weighted) {
        case KFCURVE_WEIGHTED_RIGHT:
            return 'r';
        case KFCURVE_WEIGHTED_NEXT_LEFT:
            return 'l';
        case KFCURVE_WEIGHTED_ALL:
            return 'a';
        default:
            return 'n';
    }
}

void WriteWeights(KFbx* file, const KFCurveKey& key) {
    uint32_t weighted = key.GetWeightedMode();
    file->FieldWriteChar(WeightLetter(weighted));
    if (weighted & KFCURVE_WEIGHTED_RIGHT) file->FieldWriteDouble(key.GetRightWeight());
    if (weighted & KFCURVE_WEIGHTED_NEXT_LEFT) file->FieldWriteDouble(key.GetNextLeftWeight());
}

void WriteTangent(KFbx* file, char letter, double d0, double d1, const KFCurveKey& key) {
    file->FieldWriteChar(letter);
    file->FieldWriteDouble(d0);
    file->FieldWriteDouble(d1);
    WriteWeights(file, key);
}

char ExtrapolationLetter(int mode) {
    static const char kLetters[] = {'0', 'C', 'R', 'M', 'K'};
    return mode >= 0 && mode <= 4 ? kLetters[mode] : '0';
}

int ExtrapolationMode(char letter) {
    switch (letter) {
        case 'C':
            return KFCURVE_EXTRAPOLATION_CONSTANT;
        case 'R':
            return KFCURVE_EXTRAPOLATION_REPETITION;
        case 'M':
            return KFCURVE_EXTRAPOLATION_MIRROR_REPETITION;
        case 'K':
            return KFCURVE_EXTRAPOLATION_KEEP_SLOPE;
        default:
            return 0;
    }
}

void WriteExtrapolation(KFbx* file, const char* name, int mode, int count) {
    if (mode == 0 || (mode == KFCURVE_EXTRAPOLATION_CONSTANT && count == 0)) return;
    file->FieldWriteBegin(name);
    file->FieldWriteBlockBegin();
    file->FieldWriteC("Type", ExtrapolationLetter(mode));
    file->FieldWriteI("Repetition", count);
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
}

void ReadExtrapolation(KFbx* file, const char* name, int& mode, int& count) {
    if (!file->FieldReadBegin(name)) return;
    if (file->FieldReadBlockBegin()) {
        mode = ExtrapolationMode(file->FieldReadC("Type", 'C'));
        count = file->FieldReadI("Repetition", 0);
        file->FieldReadBlockEnd();
    }
    file->FieldReadEnd();
}

// ---------------------------------------------------------------------------
// Reading: the values of the "Key" field as tokens, letters or numbers, with
// one token of look-ahead.

struct KeyToken {
    bool letter = false;
    bool seconds = false;  // a binary floating-point value: the time is `number` seconds
    char c = 0;
    double number = 0.0;
    KTime time;

    // The value as a key time (converted only when a key's time is asked).
    KTime Time() const {
        if (!seconds) return time;
        KTime t;
        t.SetSecondDouble(number);
        return t;
    }
};

class KeyTokens {
  public:
    explicit KeyTokens(KFbx* file) : mFile(file), mBinary(file->IsBinary()) {
        int section = file->ProjectGetCurrentSection();
        mSecondsTimes = file->ProjectGetSectionVersion(section < 0 ? 0 : section) <= 2000;
    }

    bool Peek(KeyToken& token) {
        if (!mHasPeeked) {
            if (!Read(mPeeked)) return false;
            mHasPeeked = true;
        }
        token = mPeeked;
        return true;
    }
    bool Next(KeyToken& token) {
        if (!Peek(token)) return false;
        mHasPeeked = false;
        return true;
    }
    bool PeekLetter() {
        KeyToken token;
        return Peek(token) && token.letter;
    }
    bool Letter(char& c) {
        KeyToken token;
        if (!Next(token) || !token.letter) return false;
        c = token.c;
        return true;
    }
    bool Number(double& value) {
        KeyToken token;
        if (!Next(token) || token.letter) return false;
        value = token.number;
        return true;
    }
    bool Number(float& value) {
        double d;
        if (!Number(d)) return false;
        value = static_cast<float>(d);
        return true;
    }
    bool AtEnd() const { return !mHasPeeked && mFile->FieldGetRemainingValueCount() <= 0; }
    int Remaining() const { return mFile->FieldGetRemainingValueCount() + (mHasPeeked ? 1 : 0); }

  private:
    bool Read(KeyToken& token);
    bool ReadText(const char* text, KeyToken& token);

    KFbx* mFile;
    bool mBinary;
    bool mSecondsTimes;
    bool mHasPeeked = false;
    KeyToken mPeeked;
};

bool KeyTokens::Read(KeyToken& token) {
    if (mFile->FieldGetRemainingValueCount() <= 0) return false;
    token = KeyToken();
    if (!mBinary) return ReadText(mFile->FieldReadString(), token);
    switch (mFile->FieldGetValueType()) {
        case 'C':
            token.letter = true;
            token.c = mFile->FieldReadChar();
            return true;
        case 'L':
        case 'I':
            token.time = KTime(mFile->FieldReadInt64());
            token.number = static_cast<double>(token.time.Get());
            return true;
        case 'D':
        case 'F':
            token.number = mFile->FieldReadDouble();
            token.seconds = true;
            return true;
        case 'S':
            return ReadText(mFile->FieldReadString(), token);
        default:
            return false;
    }
}

// ASCII values: a single letter, or a number (times in ticks, or in seconds in
// sections of version 2000 and below).
bool KeyTokens::ReadText(const char* text, KeyToken& token) {
    if (!text || !*text) return false;
    if (std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == '\0') {
        token.letter = true;
        token.c = text[0];
        return true;
    }
    char* end = nullptr;
    token.number = std::strtod(text, &end);
    if (end == text) return false;
    if (mSecondsTimes) {
        token.time.SetSecondDouble(token.number);
    } else {
        char* intEnd = nullptr;
        long long ticks = std::strtoll(text, &intEnd, 10);
        if (intEnd == end) {
            token.time = KTime(ticks);
        } else {
            token.time.SetSecondDouble(token.number / KTime::kTicksPerSecond);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading one key

class KeyParser {
  public:
    KeyParser(KeyTokens& tokens, int version) : mTokens(tokens), mVersion(version) {}
    // Reads the next key; false when the values are damaged or run out.
    bool Parse(KFCurveKey& key);

  private:
    bool ParseConstant(KFCurveKey& key);
    bool ParseCubic(KFCurveKey& key);
    bool ParseOldCubic(KFCurveKey& key);
    bool ParseSlopes(KFCurveKey& key, uint32_t tangent, bool weightAlways);
    bool ParseWeights(KFCurveKey& key, bool required);

    KeyTokens& mTokens;
    int mVersion;
};

bool KeyParser::Parse(KFCurveKey& key) {
    KeyToken token;
    if (!mTokens.Next(token)) return false;
    while (token.letter && mVersion >= 4005) {
        if (!mTokens.Next(token)) return false;
    }
    float value;
    char interpolation;
    if (token.letter || !mTokens.Number(value) || !mTokens.Letter(interpolation)) return false;
    key.Set(token.Time(), value, KFCURVE_INTERPOLATION_LINEAR, 0);
    switch (interpolation) {
        case 'L':
            return true;
        case 'C':
        case 'A':
        case 'Z':
            return ParseConstant(key);
        case 'U':
            return ParseCubic(key);
        case 'B':
        case 'H':
        case 'I':
        case 'O':
        case 'R':
        case 'T':
            return ParseOldCubic(key);
        default:
            return false;
    }
}

bool KeyParser::ParseConstant(KFCurveKey& key) {
    key.SetInterpolation(KFCURVE_INTERPOLATION_CONSTANT);
    if (!mTokens.PeekLetter()) return true;
    char mode;
    mTokens.Letter(mode);
    if (mode != 'n' && mode != 's') return false;
    if (mode == 'n' && mVersion >= 4004) key.SetConstantMode(KFCURVE_CONSTANT_NEXT);
    return true;
}

bool KeyParser::ParseCubic(KFCurveKey& key) {
    char letter;
    if (!mTokens.Letter(letter)) return false;
    key.SetInterpolation(KFCURVE_INTERPOLATION_CUBIC);
    float balance = 0.0f;
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'a':
            key.SetTangentMode(KFCURVE_TANGENT_AUTO);
            if (mVersion > 4000) return true;
            if (!mTokens.Number(balance)) return false;
            key.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO, balance);
            return true;
        case 's':
            return ParseSlopes(key, KFCURVE_TANGENT_USER, false);
        case 'b':
            return ParseSlopes(key, KFCURVE_TANGENT_USER_BREAK, false);
        case 'p':
            return ParseSlopes(key, KFCURVE_TANGENT_AUTO, true);
        case 'q':
            return ParseSlopes(key, KFCURVE_TANGENT_AUTO_BREAK, true);
        case 'd':
            key.SetTangentMode(KFCURVE_TANGENT_AUTO);
            if (!mTokens.Number(balance)) return false;
            key.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO, balance);
            return ParseWeights(key, mVersion > 4001);
        case 't': {
            float tension, continuity, bias;
            if (!mTokens.Number(tension) || !mTokens.Number(continuity) || !mTokens.Number(bias)) {
                return false;
            }
            key.SetTCB(key.GetTime(), key.GetValue(), tension, continuity, bias);
            return true;
        }
        default:
            return false;
    }
}

// Two data numbers (slopes or balances), then the weight letter.
bool KeyParser::ParseSlopes(KFCurveKey& key, uint32_t tangent, bool weightAlways) {
    float d0, d1;
    if (!mTokens.Number(d0) || !mTokens.Number(d1)) return false;
    key.SetTangentMode(tangent);
    key.SetDataFloat(0, d0);
    key.SetDataFloat(1, d1);
    return ParseWeights(key, weightAlways || mVersion > 4001);
}

bool KeyParser::ParseWeights(KFCurveKey& key, bool required) {
    if (!required && !mTokens.PeekLetter()) return true;
    char letter;
    if (!mTokens.Letter(letter)) return false;
    uint32_t weighted;
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'n':
            weighted = KFCURVE_WEIGHTED_NONE;
            break;
        case 'r':
            weighted = KFCURVE_WEIGHTED_RIGHT;
            break;
        case 'l':
            weighted = KFCURVE_WEIGHTED_NEXT_LEFT;
            break;
        case 'a':
            weighted = KFCURVE_WEIGHTED_ALL;
            break;
        default:
            return false;
    }
    key.SetWeightedMode(weighted);
    float weight;
    if (weighted & KFCURVE_WEIGHTED_RIGHT) {
        if (!mTokens.Number(weight)) return false;
        key.SetRightWeight(weight);
    }
    if (weighted & KFCURVE_WEIGHTED_NEXT_LEFT) {
        if (!mTokens.Number(weight)) return false;
        key.SetNextLeftWeight(weight);
    }
    return true;
}

// Older cubic keys: one tangent letter; auto, break with two slopes, or user
// with one slope on both sides.
bool KeyParser::ParseOldCubic(KFCurveKey& key) {
    char letter;
    if (!mTokens.Letter(letter)) return false;
    key.SetInterpolation(KFCURVE_INTERPOLATION_CUBIC);
    if (letter == 'A' || letter == 'a') {
        key.SetTangentMode(KFCURVE_TANGENT_AUTO);
        return true;
    }
    float d0, d1;
    if (letter == 'B' || letter == 'b') {
        if (!mTokens.Number(d0) || !mTokens.Number(d1)) return false;
        key.SetTangentMode(KFCURVE_TANGENT_USER_BREAK);
    } else {
        if (!mTokens.Number(d0)) return false;
        d1 = d0;
        key.SetTangentMode(KFCURVE_TANGENT_USER);
    }
    key.SetDataFloat(0, d0);
    key.SetDataFloat(1, d1);
    return true;
}

bool IsAutoCubic(const KFCurveKey& key) {
    return KFCurveIsCubic(key) && (key.GetTangentMode() & KFCURVE_TANGENT_AUTO) &&
           KFCurveDecodeTangent(key) == KFCurveTangentKind::Auto;
}

}  // namespace

// ---------------------------------------------------------------------------

bool KFCurve::FbxStore(KFbx* file, bool defaultOnly, bool withColor, bool explicitAuto) const {
    if (!file) return false;
    file->FieldWriteD("Default", mDefaultValue);
    if (!defaultOnly && mKeyCount > 0) {
        file->FieldWriteI("KeyVer", kKeyVersion);
        file->FieldWriteI("KeyCount", mKeyCount);
        file->FieldWriteBegin("Key");
        for (int i = 0; i < mKeyCount; ++i) StoreKey(file, i, explicitAuto);
        file->FieldWriteEnd();
        WriteExtrapolation(file, "Pre-Extrapolation", mPreExtrapolation, mPreExtrapolationCount);
        WriteExtrapolation(file, "Post-Extrapolation", mPostExtrapolation, mPostExtrapolationCount);
    }
    if (withColor) {
        double color[3] = {mColor[0], mColor[1], mColor[2]};
        file->FieldWriteDn("Color", color, 3);
    }
    return !file->GetError().HasError();
}

void KFCurve::StoreKey(KFbx* file, int i, bool explicitAuto) const {
    const KFCurveKey& key = Key(i);
    file->FieldWriteInt64(key.GetTime().Get());
    file->FieldWriteDouble(key.GetValue());
    switch (key.GetInterpolation()) {
        case KFCURVE_INTERPOLATION_CONSTANT:
            file->FieldWriteChar('C');
            file->FieldWriteChar(key.GetConstantMode() == KFCURVE_CONSTANT_NEXT ? 'n' : 's');
            return;
        case KFCURVE_INTERPOLATION_CUBIC:
            file->FieldWriteChar('U');
            StoreCubic(file, i, explicitAuto);
            return;
        default:
            file->FieldWriteChar('L');
            return;
    }
}

void KFCurve::StoreCubic(KFbx* file, int i, bool explicitAuto) const {
    const KFCurveKey& key = Key(i);
    float d0 = key.GetDataFloat(0);
    float d1 = key.GetDataFloat(1);
    bool next = i + 1 < mKeyCount;
    switch (KFCurveDecodeTangent(key)) {
        case KFCurveTangentKind::Tcb:
            file->FieldWriteChar('t');
            for (int d = 0; d < 3; ++d) file->FieldWriteDouble(key.GetDataFloat(d));
            return;
        case KFCurveTangentKind::User:
            // With explicit auto, a following auto key becomes a user key: its
            // incoming side is then read as a slope, not as a balance.
            if (explicitAuto && next && IsAutoCubic(Key(i + 1)) && !StoredAsAutoD(i + 1)) {
                d1 = static_cast<float>(Left(i + 1));
            }
            WriteTangent(file, key.GetBreak() ? 'b' : 's', d0, d1, key);
            return;
        case KFCurveTangentKind::Other:
            // No tangent mode: a flat outgoing side, as it evaluates.
            WriteTangent(file, 's', 0.0, d1, key);
            return;
        case KFCurveTangentKind::Auto:
            break;
    }
    if (explicitAuto) {
        double nextLeft = next ? Left(i + 1) : 0.0;
        if (StoredAsAutoD(i)) {
            file->FieldWriteChar('d');
            file->FieldWriteDouble(nextLeft);
            WriteWeights(file, key);
        } else {
            WriteTangent(file, key.GetBreak() ? 'b' : 's', Right(i), nextLeft, key);
        }
        return;
    }
    // "a" carries neither weights nor the break flag: keep those keys in the
    // two-balance form.
    if (d0 == 0.0f && d1 == 0.0f && !key.GetBreak() &&
        key.GetWeightedMode() == KFCURVE_WEIGHTED_NONE) {
        file->FieldWriteChar('a');
        return;
    }
    WriteTangent(file, key.GetBreak() ? 'q' : 'p', d0, d1, key);
}

// With explicit auto: an auto key with both balances 0 before a cubic user key
// stays auto ("d"). Its incoming side must then stay a balance, so after an auto
// key (itself written with slopes) it is written with slopes too.
bool KFCurve::StoredAsAutoD(int i) const {
    const KFCurveKey& key = Key(i);
    if (!IsAutoCubic(key) || key.GetDataFloat(0) != 0.0f || key.GetDataFloat(1) != 0.0f) {
        return false;
    }
    if (i + 1 >= mKeyCount || !KFCurveIsCubic(Key(i + 1)) ||
        !(Key(i + 1).GetTangentMode() & KFCURVE_TANGENT_USER)) {
        return false;
    }
    return i == 0 || !IsAutoCubic(Key(i - 1));
}

bool KFCurve::FbxRetrieve(KFbx* file, bool defaultOnly) {
    if (!file) return false;
    mDefaultValue = static_cast<float>(file->FieldReadD("Default", mDefaultValue));
    if (defaultOnly) return true;
    int version = file->FieldReadI("KeyVer", kKeyVersion);
    int count = file->FieldReadI("KeyCount", 0);
    bool ok = true;
    if (count != 0) ok = RetrieveKeys(file, version, count);
    ReadExtrapolation(file, "Pre-Extrapolation", mPreExtrapolation, mPreExtrapolationCount);
    ReadExtrapolation(file, "Post-Extrapolation", mPostExtrapolation, mPostExtrapolationCount);
    if (file->FieldGetInstanceCount("Color") > 0) {
        double def[3] = {mColor[0], mColor[1], mColor[2]};
        double color[3];
        file->FieldReadDn("Color", color, def, 3);
        SetColor(static_cast<float>(color[0]), static_cast<float>(color[1]),
                 static_cast<float>(color[2]));
    }
    return ok;
}

// Rebuilds the keys from the "Key" field. Keys are kept up to the first damaged
// one: values that run out before count keys, an unknown letter or a time not
// after the previous key's end the reading with an error on the file.
bool KFCurve::RetrieveKeys(KFbx* file, int version, int count) {
    KeyModifyBegin();
    KeyClear();
    const char* problem = nullptr;
    if (count < 0) {
        problem = "negative key count";
    } else if (!file->FieldReadBegin("Key")) {
        problem = "missing";
    } else {
        problem = RetrieveKeyValues(file, version, count);
        file->FieldReadEnd();
    }
    KeyModifyEnd();
    if (!problem) return true;
    file->GetError().SetLastError(KFbx::eInvalidData, "Curve key field: %s after %d of %d keys",
                                  problem, mKeyCount, count);
    return false;
}

const char* KFCurve::RetrieveKeyValues(KFbx* file, int version, int count) {
    KeyTokens tokens(file);
    // Every key takes at least three values: room is made only for what is there.
    ResizeKeyBuffer(std::min(count, tokens.Remaining() / 3));
    KeyParser parser(tokens, version);
    for (int i = 0; i < count; ++i) {
        if (tokens.AtEnd()) return "values run out";
        KFCurveKey key;
        if (!parser.Parse(key)) return "damaged values";
        if (i > 0 && !(Key(i - 1).GetTime() < key.GetTime())) return "key times not increasing";
        if (version < kKeyVersion && i > 0 && IsAutoCubic(key)) {
            KFCurveKey& before = Key(i - 1);
            uint32_t interpolation = before.GetInterpolation();
            if (interpolation == KFCURVE_INTERPOLATION_LINEAR) {
                key.SetDataFloat(KFCURVE_DATA_RIGHT_AUTO, -100.0f);
            }
            if (interpolation == KFCURVE_INTERPOLATION_LINEAR ||
                interpolation == KFCURVE_INTERPOLATION_CONSTANT) {
                before.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO, 100.0f);
            }
        }
        if (!Append(key)) return "out of memory";
        RaiseEvent(KFCURVEEVENT_KEY_ADDED, i, i);
    }
    return nullptr;
}
