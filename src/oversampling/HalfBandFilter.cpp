/*
 * Implements a half-band filter as two chains of all-pass sections, A and B, whose outputs are
 * averaged when halving the sample rate and interleaved when doubling it. Each section's
 * coefficient comes from a fixed set chosen by order and steepness; the filter owns its two
 * cascades and keeps B's last output in oldOut between calls. The block paths copy both chains'
 * section state into vector lanes, run a whole block, then write the state back. With AVX and six
 * sections per chain, two filters (left and right) share one four-lane pass. The single-sample and
 * block paths read and write the same section state and oldOut.
 */
#include "src/oversampling/HalfBandFilter.h"

CAllPassFilter::CAllPassFilter(double a_) : a(a_), x0(0.0), x1(0.0), x2(0.0), y0(0.0), y1(0.0), y2(0.0) {}

void CAllPassFilter::reset()
{
    x0 = x1 = x2 = 0.0;
    y0 = y1 = y2 = 0.0;
}

// Each section stores its own copy of coefficients[i], so the array needs count_ entries and does
// not have to outlive the cascade.
CAllPassFilterCascade::CAllPassFilterCascade(const double* coefficients, int count_)
    : sections(new CAllPassFilter*[count_]), count(count_)
{
    for (int i = 0; i < count; ++i)
        sections[i] = new CAllPassFilter(coefficients[i]);
}

CAllPassFilterCascade::~CAllPassFilterCascade()
{
    for (int i = 0; i < count; ++i)
        delete sections[i];
    delete[] sections;
}

void CAllPassFilterCascade::reset()
{
    for (int i = 0; i < count; ++i)
        sections[i]->reset();
}

namespace
{
// Branch coefficients, first section first. Each set is a pair of all-pass
// chains whose half-band sum has its stopband the deeper, or with steep its
// transition the narrower, the higher the order.
struct CoefficientSet
{
    // Sections per chain; a and b each hold this many coefficients.
    int count;
    const double* a;
    const double* b;
};

// The A and B arrays of one set each have count entries, as coefficientSet pairs them: orders 12,
// 10, 8, 6 and 4 have 6, 5, 4, 3 and 2 sections.
const double steep12A[] = {0.036681502163648017, 0.27463175937945411, 0.56109896978791951,
                           0.76974183386226602,  0.89226081800387891, 0.96209454837808395};
const double steep12B[] = {0.13654762463195771, 0.42313861743656667, 0.67754004997416162,
                           0.83988962484963803, 0.9315419599631839,  0.98781637073289708};
const double steep10A[] = {0.051457617441190984, 0.35978656070567017, 0.67254759310346934, 0.85908849282499389,
                           0.95402098678607872};
const double steep10B[] = {0.18621906251989334, 0.52995137284796401, 0.78102575274895136, 0.9141815687605308,
                           0.98547502301490697};
const double steep8A[] = {0.077115079832416222, 0.4820706250610472, 0.79682047133157974, 0.94125142777404713};
const double steep8B[] = {0.26596852652109459, 0.6651041532634957, 0.88410150855061587, 0.98200541418860754};
const double steep6A[] = {0.12714141362648529, 0.65282458863691173, 0.91769428343281145};
const double steep6B[] = {0.40056789819445626, 0.82041638919233428, 0.97631145158367727};
const double steep4A[] = {0.12073211751675449, 0.66320202241939952};
const double steep4B[] = {0.39036218723450061, 0.89078683265349701};

const double gentle12A[] = {0.01677466677723562, 0.13902148819717805, 0.33250111173947311,
                            0.53766105314488,    0.72141840242158051, 0.88218584020781554};
const double gentle12B[] = {0.065013192744459616, 0.23094129990840923, 0.43649423484203548,
                            0.63296095513993478,  0.80378086794111225, 0.95996874048006942};
const double gentle10A[] = {0.02366831419883467, 0.18989476227180174, 0.43157318062118555, 0.66320202241939952,
                            0.86001554249958201};
const double gentle10B[] = {0.090565559049933866, 0.3078575723749043, 0.55167824025079337, 0.76521468637798085,
                            0.9524772837866754};
const double gentle8A[] = {0.035832788431062107, 0.2720401433964576, 0.57205719723570025, 0.82712476199732399};
const double gentle8B[] = {0.1340901419430669, 0.42432487127186852, 0.70629214213863944, 0.94150309417375511};
const double gentle6A[] = {0.060297390957124372, 0.41259072036105632, 0.77271565374292339};
const double gentle6B[] = {0.21597144456092948, 0.60435862646583627, 0.92388613865329061};
const double gentle4A[] = {0.079866426236357507, 0.54535365107113221};
const double gentle4B[] = {0.28382934487410993, 0.83441189148073791};

// Order 2, the same with and without steep.
const double order2A[] = {0.23647102099689224};
const double order2B[] = {0.71454214971260011};

// Any order other than 12, 10, 8, 6 or 4, including odd ones, 0 and negatives, falls to the
// single-section order-2 set, and steep is then ignored.
CoefficientSet coefficientSet(int order, bool steep)
{
    switch (order)
    {
    case 12:
        return steep ? CoefficientSet{6, steep12A, steep12B} : CoefficientSet{6, gentle12A, gentle12B};
    case 10:
        return steep ? CoefficientSet{5, steep10A, steep10B} : CoefficientSet{5, gentle10A, gentle10B};
    case 8:
        return steep ? CoefficientSet{4, steep8A, steep8B} : CoefficientSet{4, gentle8A, gentle8B};
    case 6:
        return steep ? CoefficientSet{3, steep6A, steep6B} : CoefficientSet{3, gentle6A, gentle6B};
    case 4:
        return steep ? CoefficientSet{2, steep4A, steep4B} : CoefficientSet{2, gentle4A, gentle4B};
    default:
        return CoefficientSet{1, order2A, order2B};
    }
}
} // namespace

// Both cascades get the same section count, which the block paths check before taking their vector
// forms.
CHalfBandFilter::CHalfBandFilter(int order, bool steep) : oldOut(0.0), filterA(nullptr), filterB(nullptr), phase(false)
{
    const CoefficientSet set = coefficientSet(order, steep);
    filterA = new CAllPassFilterCascade(set.a, set.count);
    filterB = new CAllPassFilterCascade(set.b, set.count);
}

CHalfBandFilter::~CHalfBandFilter()
{
    delete filterA;
    delete filterB;
}

namespace
{
// Branch A and branch B side by side in one SSE2 register: lane 0 runs A's sections, lane 1
// B's, each the very arithmetic of CAllPassFilter::processOpt, so the results are those of
// upsample and downsample bit for bit, with both branches and all sections kept in registers.
typedef double BranchPair __attribute__((vector_size(16)));

// Count is a template constant so each array has a fixed size. The copy in the constructor and the
// write-back in store bracket every block, so per-sample work touches only these arrays.
template <int Count>
struct BranchSections
{
    BranchPair a[Count];
    BranchPair x2[Count];
    BranchPair y2[Count];

    BranchSections(const CAllPassFilterCascade& A, const CAllPassFilterCascade& B)
    {
        for (int k = 0; k < Count; ++k)
        {
            // Only the coefficient and the previous input and output (x2, y2) are copied; these
            // are the only section fields that process reads or changes.
            a[k] = BranchPair{A.sections[k]->a, B.sections[k]->a};
            x2[k] = BranchPair{A.sections[k]->x2, B.sections[k]->x2};
            y2[k] = BranchPair{A.sections[k]->y2, B.sections[k]->y2};
        }
    }

    BranchPair process(BranchPair x)
    {
        for (int k = 0; k < Count; ++k)
        {
            // Each section's output is a times (input minus its previous output) plus its previous
            // input, and it then feeds the next section.
            const BranchPair y = (x - y2[k]) * a[k] + x2[k];
            x2[k] = x;
            y2[k] = y;
            x = y;
        }
        return x;
    }

    // Writing x2 and y2 back lets the next block, or a single-sample call, continue where this
    // block stopped.
    void store(CAllPassFilterCascade& A, CAllPassFilterCascade& B) const
    {
        for (int k = 0; k < Count; ++k)
        {
            A.sections[k]->x2 = x2[k][0];
            B.sections[k]->x2 = x2[k][1];
            A.sections[k]->y2 = y2[k][0];
            B.sections[k]->y2 = y2[k][1];
        }
    }
};

template <int Count>
void upsampleBranches(CAllPassFilterCascade& A, CAllPassFilterCascade& B, const double* in, double* out, int frames)
{
    BranchSections<Count> sections(A, B);
    for (int i = 0; i < frames; ++i)
    {
        // Both chains take the same input sample; A's output becomes the first of the two output
        // samples and B's the second.
        const BranchPair y = sections.process(BranchPair{in[i], in[i]});
        out[2 * i] = y[0];
        out[2 * i + 1] = y[1];
    }
    sections.store(A, B);
}

template <int Count>
void downsampleBranches(CAllPassFilterCascade& A, CAllPassFilterCascade& B, double& oldOut, const double* in,
                        double* out, int frames)
{
    BranchSections<Count> sections(A, B);
    double previousB = oldOut;
    for (int j = 0; j < frames; ++j)
    {
        // Even input samples go through A and odd ones through B.
        const BranchPair y = sections.process(BranchPair{in[2 * j], in[2 * j + 1]});
        // Each output averages A's current output with B's output from the previous frame, so B
        // lags one frame: frame 0 uses oldOut, and frame 1 uses B's result for in[1].
        out[j] = 0.5 * (y[0] + previousB);
        previousB = y[1];
    }
    // oldOut carries the last B output into the next block or single-sample call.
    oldOut = previousB;
    sections.store(A, B);
}
// Two filters' branches side by side in the four lanes of an AVX register: lanes 0 and 1 the
// left filter's A and B, lanes 2 and 3 the right one's, each the very arithmetic of
// CAllPassFilter::processOpt (AVX adds and multiplies, without fused multiply-adds).
typedef double BranchQuad __attribute__((vector_size(32)));

// Each of the four cascades needs at least Count sections; quadSectionCount only lets this form
// run when all four have exactly that many.
template <int Count>
struct QuadSections
{
    BranchQuad a[Count];
    BranchQuad x2[Count];
    BranchQuad y2[Count];

    // target("avx") lets these functions use AVX instructions; they are reached only after withAvx
    // has returned true.
    __attribute__((target("avx"))) QuadSections(const CHalfBandFilter& left, const CHalfBandFilter& right)
    {
        for (int k = 0; k < Count; ++k)
        {
            const CAllPassFilter* s[4] = {left.filterA->sections[k], left.filterB->sections[k],
                                          right.filterA->sections[k], right.filterB->sections[k]};
            a[k] = BranchQuad{s[0]->a, s[1]->a, s[2]->a, s[3]->a};
            x2[k] = BranchQuad{s[0]->x2, s[1]->x2, s[2]->x2, s[3]->x2};
            y2[k] = BranchQuad{s[0]->y2, s[1]->y2, s[2]->y2, s[3]->y2};
        }
    }

    __attribute__((target("avx"), always_inline)) BranchQuad process(BranchQuad x)
    {
        for (int k = 0; k < Count; ++k)
        {
            const BranchQuad y = (x - y2[k]) * a[k] + x2[k];
            x2[k] = x;
            y2[k] = y;
            x = y;
        }
        return x;
    }

    __attribute__((target("avx"))) void store(CHalfBandFilter& left, CHalfBandFilter& right) const
    {
        for (int k = 0; k < Count; ++k)
        {
            CAllPassFilter* s[4] = {left.filterA->sections[k], left.filterB->sections[k], right.filterA->sections[k],
                                    right.filterB->sections[k]};
            for (int l = 0; l < 4; ++l)
            {
                s[l]->x2 = x2[k][l];
                s[l]->y2 = y2[k][l];
            }
        }
    }
};

template <int Count>
__attribute__((target("avx"))) void upsampleQuads(CHalfBandFilter& left, CHalfBandFilter& right, const double* inLeft,
                                                  const double* inRight, double* outLeft, double* outRight, int frames)
{
    QuadSections<Count> sections(left, right);
    for (int i = 0; i < frames; ++i)
    {
        // Each channel's sample fills both of its lanes, so lanes 0 and 1 give the left output
        // pair and lanes 2 and 3 the right.
        const BranchQuad y = sections.process(BranchQuad{inLeft[i], inLeft[i], inRight[i], inRight[i]});
        outLeft[2 * i] = y[0];
        outLeft[2 * i + 1] = y[1];
        outRight[2 * i] = y[2];
        outRight[2 * i + 1] = y[3];
    }
    sections.store(left, right);
}

template <int Count>
__attribute__((target("avx"))) void downsampleQuads(CHalfBandFilter& left, CHalfBandFilter& right,
                                                    const double* inLeft, const double* inRight, double* outLeft,
                                                    double* outRight, int frames)
{
    QuadSections<Count> sections(left, right);
    // Each channel keeps its own one-frame-delayed B output, taken from its oldOut and returned to
    // it after the block.
    double previousLeft = left.oldOut;
    double previousRight = right.oldOut;
    for (int j = 0; j < frames; ++j)
    {
        const BranchQuad y =
            sections.process(BranchQuad{inLeft[2 * j], inLeft[2 * j + 1], inRight[2 * j], inRight[2 * j + 1]});
        outLeft[j] = 0.5 * (y[0] + previousLeft);
        previousLeft = y[1];
        outRight[j] = 0.5 * (y[2] + previousRight);
        previousRight = y[3];
    }
    left.oldOut = previousLeft;
    right.oldOut = previousRight;
    sections.store(left, right);
}

// Whether the processor runs AVX (and the system keeps its registers).
bool withAvx()
{
    // The static local is initialised on the first call only; later calls return the stored answer
    // without querying the processor again.
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

// The section count two filters share for the four-lane form (the products' order 12 has six);
// 0 where it does not serve them.
int quadSectionCount(const CHalfBandFilter& left, const CHalfBandFilter& right)
{
    // All four cascades must match left A's count; a mismatch or missing AVX gives 0, which sends
    // the block paths to each filter's own form.
    const int count = left.filterA->count;
    const bool alike = left.filterB->count == count && right.filterA->count == count && right.filterB->count == count;
    return alike && withAvx() ? count : 0;
}
} // namespace

void CHalfBandFilter::upsampleBlocks(CHalfBandFilter& left, CHalfBandFilter& right, const double* inLeft,
                                     const double* inRight, double* outLeft, double* outRight, int n)
{
    // n counts output samples, two per input sample. An odd n leaves its last output slot
    // unwritten, and n below 2 does nothing; n = 7 reads 3 inputs and writes 6 outputs.
    const int frames = n / 2;
    if (frames <= 0)
        return;
    // Only six-section sets get the four-lane form; any other count runs each filter's own
    // two-lane block path.
    switch (quadSectionCount(left, right))
    {
    case 6:
        return upsampleQuads<6>(left, right, inLeft, inRight, outLeft, outRight, frames);
    default:
        left.upsampleBlock(inLeft, outLeft, n);
        right.upsampleBlock(inRight, outRight, n);
    }
}

void CHalfBandFilter::downsampleBlocks(CHalfBandFilter& left, CHalfBandFilter& right, const double* inLeft,
                                       const double* inRight, double* outLeft, double* outRight, int n)
{
    // Here n counts outputs, so each input array holds 2 n samples.
    if (n <= 0)
        return;
    switch (quadSectionCount(left, right))
    {
    case 6:
        return downsampleQuads<6>(left, right, inLeft, inRight, outLeft, outRight, n);
    default:
        left.downsampleBlock(inLeft, outLeft, n);
        right.downsampleBlock(inRight, outRight, n);
    }
}

void CHalfBandFilter::upsampleBlock(const double* in, double* out, int n)
{
    const int frames = n / 2;
    if (frames <= 0)
        return;
    // Counts 1 to 6, which cover every set coefficientSet gives, take the two-lane form when both
    // chains agree; any other count, or a mismatch, goes sample by sample.
    switch (filterA->count == filterB->count ? filterA->count : 0)
    {
    case 1:
        return upsampleBranches<1>(*filterA, *filterB, in, out, frames);
    case 2:
        return upsampleBranches<2>(*filterA, *filterB, in, out, frames);
    case 3:
        return upsampleBranches<3>(*filterA, *filterB, in, out, frames);
    case 4:
        return upsampleBranches<4>(*filterA, *filterB, in, out, frames);
    case 5:
        return upsampleBranches<5>(*filterA, *filterB, in, out, frames);
    case 6:
        return upsampleBranches<6>(*filterA, *filterB, in, out, frames);
    default:
        for (int i = 0; i < frames; ++i)
            upsample(in[i], out[2 * i], out[2 * i + 1]);
    }
}

void CHalfBandFilter::downsampleBlock(const double* in, double* out, int n)
{
    if (n <= 0)
        return;
    switch (filterA->count == filterB->count ? filterA->count : 0)
    {
    case 1:
        return downsampleBranches<1>(*filterA, *filterB, oldOut, in, out, n);
    case 2:
        return downsampleBranches<2>(*filterA, *filterB, oldOut, in, out, n);
    case 3:
        return downsampleBranches<3>(*filterA, *filterB, oldOut, in, out, n);
    case 4:
        return downsampleBranches<4>(*filterA, *filterB, oldOut, in, out, n);
    case 5:
        return downsampleBranches<5>(*filterA, *filterB, oldOut, in, out, n);
    case 6:
        return downsampleBranches<6>(*filterA, *filterB, oldOut, in, out, n);
    default:
        for (int j = 0; j < n; ++j)
            downsample(in[2 * j], in[2 * j + 1], out[j]);
    }
}

// Wraps downsample for callers that want the result returned rather than written through a
// reference.
double CHalfBandFilter::processDownsampleOpt(double x0, double x1)
{
    double out;
    downsample(x0, x1, out);
    return out;
}

double CHalfBandFilter::processUpsampleOpt(double x)
{
    // A's output is returned and B's is left in oldOut, so the pair's second sample has to be read
    // from there before the next call overwrites it.
    const double out = filterA->processOpt(x);
    oldOut = filterB->processOpt(x);
    return out;
}

double CHalfBandFilter::process(double x)
{
    // Both chains take the same x; the output averages A's result with B's result from the
    // previous call, as in the block downsampling path.
    const double out = 0.5 * (filterA->process(x) + oldOut);
    oldOut = filterB->process(x);
    return out;
}

double CHalfBandFilter::processUpsample(double x)
{
    // Same as process, without halving the sum.
    const double out = filterA->process(x) + oldOut;
    oldOut = filterB->process(x);
    return out;
}

void CHalfBandFilter::reset()
{
    // Clearing oldOut as well makes every path start from silence, since it is the one value the
    // single-sample and block paths share besides the section state.
    filterA->reset();
    filterB->reset();
    oldOut = 0.0;
}
