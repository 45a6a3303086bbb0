#pragma once
// Complex single-precision FFT entry points. The backend is chosen at
// configure time (MOXBAR_FFT): FFTW (single precision) or KissFFT; both give
// the convention below, and their results differ only in the last float bits.
//
// Convention: forward X[k] = sum_n x[n] e^(-2 pi i k n / N), inverse with
// e^(+2 pi i k n / N); neither direction is scaled, so inverse(forward(x)) is
// N x. Results come out in natural bin order: WDL_fft_permute is the identity
// and exists so that callers written for a permuting transform read the
// right bins.
//
// Lengths: powers of two from kWDLFftMinSize to kWDLFftMaxSize. Any other
// length, or a call before WDL_fft_init, leaves the data untouched (and
// WDL_fft_oop returns false).
//
// Real-time rules: WDL_fft_init builds every plan once per process (thread
// safe, idempotent) and is the only call that allocates; it belongs in
// construction, never on an audio thread. WDL_fft and WDL_fft_oop allocate
// nothing, take no lock and may run on several threads at once. WDL_fft works
// in place by transforming from a stack copy, so it uses up to len x 8 bytes
// (64 KB at 8192 points) of the caller's stack; WDL_fft_oop needs no copy and
// is the one to use on an audio thread. Arrays aligned to 16 bytes (as
// operator new and malloc give) take FFTW's fastest path; other arrays are
// transformed too, by plans made for any alignment, whose results may differ
// from the aligned ones in the last float bits.

typedef float WDL_FFT_REAL;

struct WDL_FFT_COMPLEX
{
  WDL_FFT_REAL re; // real part
  WDL_FFT_REAL im; // imaginary part
};

constexpr int kWDLFftMinSize = 16;
constexpr int kWDLFftMaxSize = 8192;

// Name of the backend built in: "fftw" or "kissfft".
extern const char* const kWDLFftBackend;

// Plans every supported length in both directions; later calls return at once.
void WDL_fft_init();

// In-place transform of len values; isInverse != 0 selects the inverse.
void WDL_fft(WDL_FFT_COMPLEX* buf, int len, int isInverse);

// Out-of-place transform of len values from in to out; the two must not
// overlap, except that in == out runs the in-place WDL_fft. in is left as it
// was. False when len is not supported or the plans are not built.
bool WDL_fft_oop(const WDL_FFT_COMPLEX* in, WDL_FFT_COMPLEX* out, int len, int isInverse);

// Index of bin idx in the transform's output: idx itself (natural order).
int WDL_fft_permute(int fftsize, int idx);
