/*
 * Implements IParam: setting up a parameter of each kind, constraining and storing plain values,
 * mapping them to and from the normalised 0..1 range through the shape, and turning values into
 * display text and back. Every Init path goes through InitCommon, which orders the range and
 * checks the step, shape and default before storing the value; enum and bool Init then add display
 * texts. Set, FromNormalized and StringToValue all end in Constrain, so stored and parsed values
 * are rounded and clamped the same way.
 */
#include "IParam.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iplug
{

double IParam::Shape::NormalizedToValue(double normalized, double minVal, double maxVal) const
{
  // Input outside 0..1 is clamped before shaping, so 1.5 gives maxVal and -0.2 gives minVal.
  const double n = std::min(1.0, std::max(0.0, normalized));
  if (mKind == kShapePowCurve)
    return minVal + std::pow(n, mExponent) * (maxVal - minVal);
  return minVal + n * (maxVal - minVal);
}

double IParam::Shape::ValueToNormalized(double value, double minVal, double maxVal) const
{
  // An empty range maps every value to 0 instead of dividing by zero; IParam passes ordered
  // bounds, so for it only min == max reaches this.
  if (maxVal <= minVal)
    return 0.0;
  const double linear = std::min(1.0, std::max(0.0, (value - minVal) / (maxVal - minVal)));
  if (mKind == kShapePowCurve)
    return std::pow(linear, 1.0 / mExponent);
  return linear;
}

namespace
{
// Decimals of a step such as 0.001 (3), 0.1 (1), 1 (0); at most 6.
int DecimalsOfStep(double step)
{
  step = std::fabs(step);
  int decimals = 0;
  double scaled = step;
  // Multiplies by ten until the step is whole within a relative 1e-9, which absorbs binary
  // rounding: 0.25 becomes 2.5, then 25, giving 2; a step that never becomes whole stops at 6.
  while (decimals < 6 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, scaled))
  {
    ++decimals;
    scaled *= 10.0;
  }
  return decimals;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
  for (; *a && *b; ++a, ++b)
  {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  // Equal only when both strings end together, so "lo" does not match "low".
  return *a == *b;
}
} // namespace

void IParam::InitCommon(EParamType type, const char* name, double defaultVal, double minVal,
                        double maxVal, double step, const char* label, int flags,
                        const char* group, const Shape& shape, EParamUnit unit)
{
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  // Swapped bounds are reordered: Init with min 10 and max 0 gives the range 0..10.
  mMin = std::min(minVal, maxVal);
  mMax = std::max(minVal, maxVal);
  // A zero or negative step becomes 1.
  mStep = step > 0.0 ? step : 1.0;
  mFlags = flags;
  mUnit = unit;
  mShape = shape;
  // A power curve whose exponent is not positive (or is NaN) becomes linear, so
  // ValueToNormalized's 1/mExponent stays finite and positive.
  if (mShape.mKind == kShapePowCurve && !(mShape.mExponent > 0.0))
    mShape = ShapeLinear();
  // Only doubles show decimals; the stepped kinds print as whole numbers.
  mDisplayPrecision = type == kTypeDouble ? DecimalsOfStep(mStep) : 0;
  mDisplayTexts.clear();
  mDefault = mMin; // Constrain's fallback while the default is not yet known
  // The default is constrained like any value: an int default of 2.6 is stored as 3, and a NaN
  // default falls back to the mMin set just above.
  mDefault = Constrain(defaultVal);
  mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape, EParamUnit unit)
{
  InitCommon(kTypeDouble, name, defaultVal, minVal, maxVal, step, label, flags, group, shape, unit);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label,
                     int flags, const char* group)
{
  // Integers use step 1 and a linear shape, so Constrain rounds them to whole numbers.
  InitCommon(kTypeInt, name, defaultVal, minVal, maxVal, 1.0, label, flags, group, ShapeLinear(),
             kUnitCustom);
}

void IParam::InitEnum(const char* name, int defaultVal, int nEnums, const char* label, int flags,
                      const char* group, const char* listItems, ...)
{
  // Values span 0..nEnums-1; an nEnums of 0 or less gives the single value 0.
  InitCommon(kTypeEnum, name, defaultVal, 0, std::max(0, nEnums - 1), 1.0, label, flags, group,
             ShapeLinear(), kUnitCustom);
  if (listItems)
  {
    // Texts are keyed by plain value 0, 1, 2...; the caller must pass nEnums - 1 further const
    // char* arguments after listItems.
    SetDisplayText(0, listItems);
    va_list args;
    va_start(args, listItems);
    for (int i = 1; i < nEnums; ++i)
      SetDisplayText(i, va_arg(args, const char*));
    va_end(args);
  }
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags,
                      const char* group, const char* offText, const char* onText)
{
  InitCommon(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags, group,
             ShapeLinear(), kUnitCustom);
  // A null text leaves that value without an entry, so it prints as 0 or 1.
  if (offText)
    SetDisplayText(0, offText);
  if (onText)
    SetDisplayText(1, onText);
}

void IParam::SetDisplayText(double value, const char* text)
{
  const std::string str = text ? text : "";
  // A value already in the table has its text replaced, so each value keeps one entry; lookups
  // scan in insertion order.
  for (auto& entry : mDisplayTexts)
  {
    if (entry.first == value)
    {
      entry.second = str;
      return;
    }
  }
  mDisplayTexts.emplace_back(value, str);
}

double IParam::Constrain(double plainValue) const
{
  // NaN and infinities give the default, not a clamped bound.
  if (!std::isfinite(plainValue))
    return mDefault;
  double v = plainValue;
  // Stepped example with range 0..4: 2.4 gives 2, and 7.6 rounds to 8 and then clamps to 4;
  // doubles are only clamped.
  if (IsStepped())
    v = std::round(v); // halves away from zero
  return std::min(mMax, std::max(mMin, v));
}

double IParam::Set(double plainValue)
{
  const double v = Constrain(plainValue);
  mValue.store(v, std::memory_order_relaxed);
  return v;
}

double IParam::ToNormalized(double plainValue) const
{
  return mShape.ValueToNormalized(plainValue, mMin, mMax);
}

double IParam::FromNormalized(double normalized) const
{
  // Needed here: NormalizedToValue's clamping would turn NaN into the minimum rather than the
  // default.
  if (!std::isfinite(normalized))
    return mDefault;
  // Stepped kinds are rounded after shaping: an int 0..10 at 0.46 gives 4.6, then 5.
  return Constrain(mShape.NormalizedToValue(normalized, mMin, mMax));
}

const char* IParam::GetDisplayText(double value) const
{
  for (const auto& entry : mDisplayTexts)
  {
    // Exact comparison works because stepped values are whole numbers after Constrain.
    if (entry.first == value)
      return entry.second.c_str();
  }
  return nullptr;
}

bool IParam::MapDisplayText(const char* text, double* pValue) const
{
  if (!text)
    return false;
  for (const auto& entry : mDisplayTexts)
  {
    if (EqualsIgnoringCase(entry.second.c_str(), text))
    {
      if (pValue)
        *pValue = entry.first;
      return true;
    }
  }
  return false;
}

std::string IParam::GetDisplay(double plainValue, bool withLabel) const
{
  // Constrained first, so a bool value of 0.9 is looked up as 1 and finds its text.
  const double v = Constrain(plainValue);
  if (const char* text = GetDisplayText(v))
    return text;
  // Texts use "." whatever locale the host process has set, so a value
  // reads back the same in every host.
  char buf[128];
  // Doubles print fixed with the step's decimals (step 0.01 shows 0.75 as "0.75"); other kinds
  // print the already rounded value as an int.
  const std::to_chars_result r =
      mType == kTypeDouble ? std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, mDisplayPrecision)
                           : std::to_chars(buf, buf + sizeof(buf), static_cast<int>(v));
  // A conversion error leaves the string empty.
  std::string out(buf, r.ec == std::errc() ? r.ptr : buf);
  // Only a minus followed by nothing but zeros and dots is dropped: -0.0001 at three decimals
  // gives "0.000", while "-0.010" keeps its sign.
  if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos)
    out.erase(0, 1); // "-0.000" reads as 0
  if (withLabel && !mLabel.empty())
  {
    out += ' ';
    out += mLabel;
  }
  return out;
}

bool IParam::StringToValue(const char* text, double* pPlainValue) const
{
  if (!text)
    return false;
  std::string str = text;
  // Spaces, tabs and line breaks around the text are trimmed; an all-blank text is refused.
  const auto first = str.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return false;
  const auto last = str.find_last_not_of(" \t\r\n");
  str = str.substr(first, last - first + 1);

  double v = 0.0;
  // Display texts are tried before numbers, so "on" or "low pass" map to their values.
  if (MapDisplayText(str.c_str(), &v))
  {
    if (pPlainValue)
      *pPlainValue = Constrain(v);
    return true;
  }

  // Locale-independent, like the texts we write; a leading "+" is allowed.
  const char* begin = str.c_str();
  const char* stop = begin + str.size();
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over here.
  const char* numberStart = (*begin == '+') ? begin + 1 : begin;
  const std::from_chars_result parsed = std::from_chars(numberStart, stop, v);
  // Fails when no digits were read, the number is out of range, or it parses as infinity or NaN.
  if (parsed.ec != std::errc() || numberStart == parsed.ptr || !std::isfinite(v))
    return false;
  // Only the label (or nothing) may follow the number.
  std::string rest = parsed.ptr;
  const auto restFirst = rest.find_first_not_of(" \t");
  rest = restFirst == std::string::npos ? std::string() : rest.substr(restFirst);
  // With label "dB", "12", "12 dB" and "12db" are accepted; any other trailing text fails.
  if (!rest.empty() && !(!mLabel.empty() && EqualsIgnoringCase(rest.c_str(), mLabel.c_str())))
    return false;
  if (pPlainValue)
    *pPlainValue = Constrain(v);
  return true;
}

} // namespace iplug
