/*
 * Runs a whole measurement along the axes on every slab: settings check, input stage, choice of
 * axes, then the measuring itself. Each stage hands a value or a refusal to the next, and the
 * first refusal ends the run. The single yes-or-no question to the observer is settled by slab 0
 * for all of them.
 */
#include "measure/slab_measure.hpp"
#include "measure/detail/axes.hpp"

#include <utility>
#include <vector>

namespace tort {

namespace {

// Slab 0's answer, at every slab.
bool Slab0Says(SlabComm& comm, bool yes) {
    // Only slab 0 can put a 1 here, so a maximum of 1 means it said no; the others contribute 0
    // whatever they were told.
    std::vector<std::int64_t> no{comm.Slab() == 0 && !yes ? 1 : 0};
    comm.Max(no);
    return no[0] == 0;
}

}  // namespace

Checked<Measurement> MeasureInSlabs(SlabReader& reader, const PhaseChoice& choice,
                                    const MeasureOptions& options, SlabComm& comm,
                                    MeasureObserver& observer, const SlabMapsSink& sink) {
    if (!options.directional)
        return Refusal{Refusal::Kind::SettingRefused,
                       "ERROR SLABS: A VOLUME SPLIT OVER PROCESSES MEASURES THE TORTUOSITY ALONG "
                       "THE AXES: ASK FOR --directional"};
    observer.StageStarted(MeasureStage::Tests);
    Checked<SlabInput> slab = PrepareSlabInput(reader, comm, choice, &observer,
                                               HaloRows(options.steps), options.mostVoxels);
    if (!slab) return slab.refusal();
    observer.InputReady(slab->input);
    Checked<std::vector<Axis>> axes = AxesOf(options.directional->axes, slab->input);
    if (!axes) return axes.refusal();
    // The observer is asked at every slab before the exchange, so all of them enter it and then
    // take the same branch.
    if (!Slab0Says(comm, observer.AxesAloneReady(slab->input)))
        return Refusal{Refusal::Kind::AxesDeclined, {}};
    observer.StageStarted(MeasureStage::Axes);
    Checked<std::vector<AxisResult>> along =
        MeasureAlongAxesInSlabs(*slab, *axes, options.directional->maps, options.steps, comm,
                                options.stop, observer, options.directional->connectivity, sink);
    if (!along) return along.refusal();
    Measurement m;
    m.axes = std::move(*along);
    m.partsNeighbourhood = options.directional->connectivity;
    m.pointsMeasured = false;
    m.input = std::move(slab->input);
    return m;
}

}  // namespace tort
