/*
 * Stores the plug-in's parameters, preset slots and configuration strings, and converts parameter
 * values to and from the saved-state bytes. Parameters and slots are allocated once in the
 * constructor; preset makers claim the lowest free slot through NextFreePresetSlot and change
 * nothing when none is left. The state codec goes through each double's 64-bit pattern byte by
 * byte, so the layout does not depend on the machine's byte order.
 */
#include "IPluginBase.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace iplug
{

namespace
{
// memcpy takes the bit pattern without type punning; byte i holds bits 8i to 8i+7, lowest byte
// first.
void PutDoubleLE(double value, uint8_t* out)
{
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  for (int i = 0; i < 8; ++i)
    out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double GetDoubleLE(const uint8_t* in)
{
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Null Config strings become empty, so every name getter returns a valid C string.
std::string OrEmpty(const char* s) { return s ? s : ""; }
} // namespace

// Negative counts clamp to zero; one IParam is still allocated with no parameters, yet GetParam
// rejects every index when mNParams is 0.
IPluginBase::IPluginBase(const Config& config)
: mNParams(config.nParams > 0 ? config.nParams : 0),
  mParams(new IParam[static_cast<size_t>(mNParams > 0 ? mNParams : 1)]),
  mPresets(static_cast<size_t>(config.nPresets > 0 ? config.nPresets : 0)),
  mPluginName(OrEmpty(config.pluginName)), mProductName(OrEmpty(config.productName)),
  mMfrName(OrEmpty(config.mfrName)), mVersion(config.vendorVersion), mUniqueID(config.uniqueID),
  mMfrID(config.mfrID), mLatency(config.latency), mHasUI(config.plugHasUI),
  mHostResize(config.plugHostResize), mBundleID(OrEmpty(config.bundleID)),
  mAppGroupID(OrEmpty(config.appGroupID))
{
  // Each slot's values are sized here, so preset makers write by index and never allocate.
  for (Preset& preset : mPresets)
    preset.mValues.assign(static_cast<size_t>(mNParams), 0.0);
  SetEditorSize(config.plugWidth, config.plugHeight);
  SetSizeConstraints(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight,
                     config.plugMaxHeight);
}

IPluginBase::~IPluginBase() = default;

IParam* IPluginBase::GetParam(int paramIdx)
{
  return paramIdx >= 0 && paramIdx < mNParams ? &mParams[paramIdx] : nullptr;
}

const IParam* IPluginBase::GetParam(int paramIdx) const
{
  return paramIdx >= 0 && paramIdx < mNParams ? &mParams[paramIdx] : nullptr;
}

int IPluginBase::NextFreePresetSlot() const
{
  for (int i = 0; i < NPresets(); ++i)
  {
    if (!mPresets[i].mMade)
      return i;
  }
  return -1;
}

// Stops once slots run out: asking for 3 with 2 free fills 2.
void IPluginBase::MakeDefaultPreset(const char* name, int nPresets)
{
  for (int n = 0; n < nPresets; ++n)
  {
    const int slot = NextFreePresetSlot();
    if (slot < 0)
      return;
    Preset& preset = mPresets[slot];
    preset.mName = name ? name : "Empty";
    for (int i = 0; i < mNParams; ++i)
      preset.mValues[i] = mParams[i].Value();
    preset.mMade = true;
  }
}

void IPluginBase::MakePreset(const char* name, ...)
{
  const int slot = NextFreePresetSlot();
  if (slot < 0)
    return;
  Preset& preset = mPresets[slot];
  va_list args;
  va_start(args, name);
  for (int i = 0; i < mNParams; ++i)
  {
    // The parameter's type picks the va_arg type, so callers must pass an int or a double at each
    // index to match it.
    if (mParams[i].Type() == IParam::kTypeDouble)
      preset.mValues[i] = va_arg(args, double);
    else
      preset.mValues[i] = static_cast<double>(va_arg(args, int));
  }
  va_end(args);
  preset.mName = name ? name : "";
  preset.mMade = true;
}

void IPluginBase::MakePresetFromValues(const char* name, const double* values)
{
  const int slot = NextFreePresetSlot();
  // A null array leaves the slot free.
  if (slot < 0 || !values)
    return;
  Preset& preset = mPresets[slot];
  for (int i = 0; i < mNParams; ++i)
    preset.mValues[i] = values[i];
  preset.mName = name ? name : "";
  preset.mMade = true;
}

const char* IPluginBase::GetPresetName(int idx) const
{
  // An unmade slot reads as "", the same as an index out of range.
  if (idx < 0 || idx >= NPresets() || !mPresets[idx].mMade)
    return "";
  return mPresets[idx].mName.c_str();
}

bool IPluginBase::IsPresetMade(int idx) const
{
  return idx >= 0 && idx < NPresets() && mPresets[idx].mMade;
}

const double* IPluginBase::GetPresetValues(int idx) const
{
  return IsPresetMade(idx) ? mPresets[idx].mValues.data() : nullptr;
}

void IPluginBase::SerializeState(uint8_t* out) const
{
  // out must hold StateSize() bytes.
  for (int i = 0; i < mNParams; ++i)
    PutDoubleLE(mParams[i].Value(), out + 8 * i);
}

bool IPluginBase::DecodeState(const uint8_t* data, int64_t size, double* valuesOut) const
{
  // The size must match exactly: 3 parameters need 24 bytes, so 23 or 32 are rejected.
  if (!data || size != StateSize())
    return false;
  // Every value is checked before any is written, so a NaN in the last slot still leaves valuesOut
  // untouched.
  for (int i = 0; i < mNParams; ++i)
  {
    if (!std::isfinite(GetDoubleLE(data + 8 * i)))
      return false;
  }
  for (int i = 0; i < mNParams; ++i)
    valuesOut[i] = GetDoubleLE(data + 8 * i);
  return true;
}

} // namespace iplug
