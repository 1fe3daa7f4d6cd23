// The host's console and report texts, in one place: the patterns of every line the
// shell prints or writes ({0}, {1} ... filled by Format). A refusal's own line comes
// from RefusalLine.
#pragma once

namespace tort::text {

// Stages.
inline constexpr const char* kImageLoading = "Image loading";
inline constexpr const char* kTryingToOpen = "Trying to open file {0}";
inline constexpr const char* kConversion = "Conversion to unsigned char (Intensities in [0, 255])";
inline constexpr const char* kTests = "Tests";
inline constexpr const char* kPreProcessing = "Pre-processing";
inline constexpr const char* kCentreOfMass = "Center of Mass";
inline constexpr const char* kCut = "Cut";
inline constexpr const char* kStartingPoints = "Starting points";
inline constexpr const char* kProjection = "Orthogonal Projection";

// Stops of the input stages, after the refusal's own line.
inline constexpr const char* kStopIntensities = "ERROR INTENSITIES";
inline constexpr const char* kStopSize = "ERROR SIZE";
inline constexpr const char* kStopParticlesNotBinary = "ERROR TEST INTENSITIES: NOT BINARY";
inline constexpr const char* kStopPointsFile = "ERROR TXT FILE: PROBLEM TO READ '{0}'";

// Settings and points that make no measurement.
// {0}, {1}: the keys of the phase and outside levels.
inline constexpr const char* kBadLevelKey =
    "ERROR PARAMETERS: {0} AND {1} MUST BE GREY LEVELS (0 TO 255)";
inline constexpr const char* kOutsideWithoutPhase = "ERROR PARAMETERS: {1} NEEDS {0}";
inline constexpr const char* kSameLevelKeys =
    "ERROR PARAMETERS: {0} AND {1} ARE BOTH LEVEL {2}: THE OUTSIDE OF THE SAMPLE IS ANOTHER LEVEL "
    "THAN THE PHASE";
// {0}: the key of the range, {1}: the key of the phase level.
inline constexpr const char* kBadRangeKey =
    "ERROR PARAMETERS: {0} MUST BE A RANGE OF LEVELS LO..HI (0 <= LO <= HI), AND NOT GIVEN WITH "
    "{1}";
inline constexpr const char* kNoStartingPoint = "ERROR POINTS: NO STARTING POINT";
inline constexpr const char* kNoVoxel =
    "ERROR SIZE: THE IMAGE '{0}' HOLDS NO VOXEL: ONE OF ITS DIMENSIONS IS 0";
inline constexpr const char* kWarnNoStartingPoint =
    "WARNING: NO STARTING POINT: THE MAPS AND THE M-SCALAR ARE 0";

inline constexpr const char* kSameFile =
    "ERROR FILE: {0} AND {1} ARE THE SAME FILE '{2}': NOTHING WRITTEN";
inline constexpr const char* kPointOutside =
    "WARNING: POINT {0} ({1};{2};{3}) LIES OUTSIDE THE PHASE";
inline constexpr const char* kPointsLookTurned =
    "WARNING POINTS: READ z;y;x, MORE OF THE POINTS WOULD LIE IN THE PHASE: ARE THEY WRITTEN "
    "z;y;x? "
    "THE FILE HOLDS x;y;z";
inline constexpr const char* kPointsWithoutPairs =
    "WARNING: {0} OF {1} POINTS HAVE NO PAIRS AND COUNT WITH COEFFICIENT 0 IN THE M-SCALAR";
// {0}: the flag, {1}: the key that choose the phase.
inline constexpr const char* kMostlyZero =
    "WARNING: MOST POINTS HAVE NO PAIRS: IS THE PHASE THE RIGHT LEVEL? ({0}, or the {1} key, "
    "chooses it)";
// {0}: the percentage; {1}, {2}: the flag and the key that choose the phase.
inline constexpr const char* kSmallPhase =
    "WARNING: THE PHASE IS ONLY {0} % OF THE VOXELS: IF THE PORES ARE ANOTHER LEVEL, CHOOSE IT "
    "WITH {1} (OR THE {2} KEY)";
inline constexpr const char* kPreviewOutside =
    "WARNING: PREVIEW PLANE {0} ON AXIS {1} LIES OUTSIDE THE VOLUME";

// After the stop of an image that is not an .fda file: the reader's reason, or what
// kinds of image are read when the file is none of them.
inline constexpr const char* kImageReadFault = "ERROR FILE: {0}";
// {0}: the HDF5 files of a build that reads them.
inline constexpr const char* kAcceptedImages =
    "Accepted images: .fda (codes 200-203, 300-303), TIFF, PNG, .npy, {0}or a folder or "
    "pattern of single-page TIFF or PNG slices";
inline constexpr const char* kAcceptedHdf5 = "HDF5 (FILE.h5 or FILE.h5:/path/to/dataset), ";

// The voxel size of the input's own metadata, taken when none is given.
inline constexpr const char* kVoxelSizeOfFile =
    "Voxel size from the file: {0} {1} ({2}); lengths are in {1} ({3} gives another)";
inline constexpr const char* kVoxelSizeNotTaken =
    "WARNING VOXEL SIZE: THE FILE'S PIXEL SIZE IS NOT TAKEN: {0}; LENGTHS ARE IN VOXELS ({1} "
    "GIVES THE SIZE)";

// Files.
inline constexpr const char* kCannotCreateReport = "ERROR FILE: CANNOT CREATE REPORT '{0}'";
inline constexpr const char* kCannotWriteFinal = "ERROR FILE: CANNOT WRITE '{0}'";
inline constexpr const char* kCannotWrite = "WARNING FILE: CANNOT WRITE '{0}'";
inline constexpr const char* kSlabGroupsUneven =
    "ERROR SLABS: {0} GROUPS DO NOT SHARE {1} PROCESSES EVENLY: START A MULTIPLE OF {0} "
    "PROCESSES (mpirun -np N)";
inline constexpr const char* kSlabCannotRead =
    "ERROR SLABS: ANOTHER PROCESS OF THE RUN CANNOT READ '{0}': EVERY PROCESS READS ITS "
    "ROWS OF THE IMAGE, SO THE FILE MUST BE SEEN FROM EVERY MACHINE OF THE JOB";

// The points.
inline constexpr const char* kPoint = "Point {0}/{1}";
inline constexpr const char* kGeodesicTransform = "Geodesic Distance Transform ({0}/{1})";
inline constexpr const char* kMaskTransform = "Geodesic Distance Transform in Mask ({0}/{1})";
inline constexpr const char* kEuclideanTransform = "Euclidean Distance Transform ({0}/{1})";
inline constexpr const char* kNotConverged =
    "WARNING: DISTANCE MAP NOT CONVERGED AFTER {0} SWEEP PAIRS";
// A person's run, once for the run. {0}: maps cut off; {1}: maps; {2}: the sweep pairs;
// {3}: the flag; {4}: the largest relative difference of a pair's two distances, in %.
// {5}: the pairs joined in one of their two maps only.
inline constexpr const char* kMapsCutOff =
    "WARNING: {0} OF {1} DISTANCE MAPS STILL CHANGED IN THEIR LAST SWEEP PAIR, CUT OFF BY {3} {2}: "
    "A PAIR'S TWO GEODESIC DISTANCES (ONE FROM EACH POINT'S MAP) DIFFER BY UP TO {4} %, AND {5} "
    "PAIRS ARE JOINED IN ONE OF THEIR TWO MAPS ONLY; WITHOUT {3} THE MAPS ARE SWEPT UNTIL THEY "
    "SETTLE";
// {0}: maps; {1}: the most sweep pairs a map takes.
inline constexpr const char* kMapsAtMost =
    "WARNING: {0} DISTANCE MAPS STILL CHANGED AFTER {1} SWEEP PAIRS, THE MOST A MAP TAKES";
inline constexpr const char* kCurrentMap = "3D current map of tortuosities ({0}/{1})";
inline constexpr const char* kPointOut = "{0}/{1} points out ({2}/{3})";
inline constexpr const char* kOutsideMaps = "3D maps of morphological tortuosities ({0}/{1})";
inline constexpr const char* kDisplay =
    "Display: slice of the 3D current map of tortuosities ({0}/{1})";
inline constexpr const char* kPointsOut = "{0}/{1} points out";

// The end.
inline constexpr const char* kMCoefficients = "M-coefficients";
inline constexpr const char* kMScalar = "M-scalar";
inline constexpr const char* kCompleted = "Completed computation (time = {0} sec)";
inline constexpr const char* kMScalarSummary =
    "M-scalar = {0} (half length of the confidence interval: {1})";
inline constexpr const char* kLevels = "Levels found: {0}; phase: {1} ({2} % of the voxels); {3}";
inline constexpr const char* kNoSampleMask = "no sample mask";
// After the levels line of a TIFF stored MinIsWhite.
inline constexpr const char* kMinIsWhite =
    "; the TIFF is stored MinIsWhite: a viewer shows level {0} white and level {1} black";
inline constexpr const char* kSampleMask = "sample mask: every level but {0} (outside the sample)";

// A person's run: what the levels may mean. {0}: levels; {1}: the lowest and highest.
inline constexpr const char* kNotSegmented =
    "ERROR LEVELS: THE IMAGE HOLDS {0}: IT IS NOT SEGMENTED; NAME THE PHASE'S LEVELS WITH {1} "
    "LO..HI (fda threshold IN OUT --otsu FINDS A THRESHOLD), OR ONE LEVEL WITH {2} V";
// {0}: the level count; {1}: the flag and level; {2}: its percentage; {3}: the range flag.
inline constexpr const char* kUnsegmentedPhase =
    "WARNING LEVELS: THE IMAGE HOLDS {0} GREY LEVELS: IT LOOKS UNSEGMENTED; {1} TAKES THE VOXELS "
    "OF THAT LEVEL ALONE ({2} % OF THE VOXELS); {3} LO..HI TAKES A RANGE OF LEVELS";
// {0}: the phase level(s); {1}: its percentage; {2}: the other level; {3}: the flag.
inline constexpr const char* kMostlyPhase =
    "WARNING LEVELS: THE PHASE, LEVEL {0}, HOLDS {1} % OF THE VOXELS: IF THE PORES ARE LEVEL {2}, "
    "MEASURE THEM WITH {3} {2}";

// How lengths are measured, before the work. {0}: the steps and the voxel size.
inline constexpr const char* kLengths = "Lengths: {0}";
// {0}: the voxel size given; {1}: the extent it gives the image; {2}: the image's voxels;
// {3}: the same sizes in the order that evens the extent out; {4}: its extent; {5}: the flag.
inline constexpr const char* kVoxelSizeTurned =
    "WARNING: THE VOXEL SIZE {0} MAKES THE IMAGE OF {2} VOXELS {1} LONG (x, y, z), FAR MORE "
    "UNEVEN THAN ITS SHAPE: {5} TAKES THE SIZES IN THE ORDER x, y, z; WAS IT {3} ({4})?";

// The checks and measurements of command-line options. {0}: the points' numbers.
inline constexpr const char* kIsolatedPoints =
    "WARNING: POINTS {0} LIE IN PARTS OF THE PHASE THAT TOUCH NO FACE OF THE VOLUME: THEIR "
    "PAIRS STAY INSIDE THOSE PARTS";
// The headline of a person's run: the M-scalar of the points with pairs. {0}: its value;
// {1}: those points; {2}: the level in percent; {3}, {4}: the bounds; {5}: resamples.
// {6}: the steps and the voxel size the lengths were measured in.
inline constexpr const char* kHeadline =
    "M-scalar = {0} over the {1} points with pairs ({2} % interval {3} to {4}, from {5} "
    "resamples of the points); {6}";
// {2}: the fewest points an interval is given for; {3}: the steps and the voxel size.
inline constexpr const char* kHeadlineFewPoints =
    "M-scalar = {0} over the {1} points with pairs (no interval below {2} points with pairs); "
    "{3}";
inline constexpr const char* kHeadlineNotDefined =
    "M-scalar: not defined: none of the {0} points has a pair (another point a path through the "
    "phase reaches)";
// After the headline: the report's M-scalar. {0}: its value; {1}: its half length; {2}: all
// points; {3}: those without pairs.
inline constexpr const char* kReportsMScalar =
    "M-scalar of the report = {0} (half length {1}): all {2} points, the {3} without pairs "
    "counted with coefficient 0";
inline constexpr const char* kReportsMScalarSame =
    "M-scalar of the report = {0} (half length {1}): the same {2} points";
// Given points of which most have no pairs and that look written z;y;x.
inline constexpr const char* kMostlyZeroTurned =
    "WARNING: MOST POINTS HAVE NO PAIRS: THE FILE HOLDS x;y;z: WERE THE POINTS WRITTEN z;y;x?";
inline constexpr const char* kParts = "Connected parts of the phase";
inline constexpr const char* kAxes = "Tortuosity along the axes";
// {0}: the axis; {1}: its planes; {2}: the last plane.
inline constexpr const char* kAxis = "Axis {0} ({1} planes): from plane 0 to plane {2} and back";
inline constexpr const char* kAxisTortuosity =
    "Tortuosity along {0} = {1} (face to face {2} from plane 0, {3} from plane {4}; profile "
    "slopes {5} and {6})";
inline constexpr const char* kAxisNotDefined =
    "WARNING: TORTUOSITY ALONG {0} NOT DEFINED: NO PATH THROUGH THE PHASE FROM PLANE 0 TO "
    "PLANE {1}";
inline constexpr const char* kAxisParts =
    "Phase along {0}: {1} % through, {2} % blind from plane 0, {3} % blind from plane {4}, {5} % "
    "isolated";
inline constexpr const char* kAxisNotConverged =
    "WARNING: THE DISTANCE MAP ALONG {0} FROM PLANE {1} NOT CONVERGED AFTER {2} SWEEP PAIRS";
// {1}: the steps and the voxel size.
// Size analysis. {0}: the layout.
inline constexpr const char* kSubvolumes = "Sub-volumes ({0}), each measured as the whole volume";
// {0}: the edge and its unit; {1}, {2}, {3}: its voxels along x, y, z.
inline constexpr const char* kCubeSize = "of edge {0} ({1} \xc3\x97 {2} \xc3\x97 {3} voxels)";
// {0}: the axis; {1}: the percentage of its planes; {2}: the planes.
inline constexpr const char* kSlabSize = "slabs along {0} of {1} % of the planes ({2} planes)";
// {0}: the size; {1}: those measured; {2}: those cut; {3}: the figures' means and spreads.
inline constexpr const char* kSubvolumeSize = "Sub-volumes {0}: {1} of {2} measured: {3}";
inline constexpr const char* kSubvolumesStopped =
    "WARNING: THE SUB-VOLUMES WERE STOPPED AFTER {0} OF THEM: THOSE DONE ARE WRITTEN";
inline constexpr const char* kAxesSummary = "Tortuosity along the axes: {0}; {1}";
inline constexpr const char* kNotDefined = "not defined";

inline constexpr const char* kInterrupted =
    "RUN INTERRUPTED BY SIGNAL {0} AT POINT {1}: NO FINAL MAP";
inline constexpr const char* kInterruptedIncomplete =
    "RUN INTERRUPTED BY SIGNAL {0} AT POINT {1}: THE MEAN MAP AND THE RESULTS OF THE {2} POINTS "
    "DONE ARE WRITTEN, MARKED INCOMPLETE";
// The report's last line when a second signal ends a person's run at once: before and
// after the signal's number.
inline constexpr const char* kEndedAtOnceBefore = "RUN ENDED AT ONCE BY A SECOND SIGNAL ";
inline constexpr const char* kEndedAtOnceAfter = ": NOTHING MORE WAS WRITTEN";
// {0}: the points done; {1}: the points of the run.
inline constexpr const char* kIncomplete =
    "WARNING: INCOMPLETE: THE RUN WAS STOPPED AFTER {0} OF ITS {1} POINTS: THE FIGURES BELOW ARE "
    "THOSE OF THE {0} POINTS DONE";
// Rounds of points toward a target width of the interval. {0}: the round; {1}: points;
// {2}: those with pairs; {3}: the M-scalar; {4}, {5}: the interval; {6}: its width; {7}: the
// target.
inline constexpr const char* kRound =
    "Round {0}: {1} points, {2} with pairs: M-scalar {3}, 95 % interval {4} to {5}, width {6} "
    "(target {7})";
inline constexpr const char* kRoundNoInterval =
    "Round {0}: {1} points, {2} with pairs: no interval below {3} points with pairs (target {4})";
inline constexpr const char* kRoundsNarrow = "The interval is narrower than {0} after {1} points";
inline constexpr const char* kRoundsAtMost =
    "WARNING: THE INTERVAL IS NOT NARROWER THAN {0} AFTER {1} POINTS, THE MOST THIS RUN DRAWS "
    "({2} N RAISES IT)";

// The command line's own checks, made before any heavy work.
inline constexpr const char* kCannotReadPoints = "ERROR POINTS: CANNOT READ THE POINTS FILE '{0}'";
inline constexpr const char* kBadPointsLine =
    "ERROR POINTS: LINE {0} OF '{1}' IS '{2}': EACH LINE HOLDS ONE POINT, x;y;z, THREE WHOLE "
    "NUMBERS SEPARATED BY ';'{3}";
inline constexpr const char* kHintCommas = " (THIS LINE USES ',')";
inline constexpr const char* kHintBlanks = " (THIS LINE USES SPACES)";
inline constexpr const char* kHintHeader = " (THE FILE HAS NO HEADER LINE)";
inline constexpr const char* kPointOutsideBox =
    "ERROR POINTS: POINT {0} ({1};{2};{3}) LIES OUTSIDE THE MEASURED BOX x {4}..{5}, y {6}..{7}, "
    "z {8}..{9} (THE BOX OF THE PHASE){10}";
inline constexpr const char* kHintReversed = ": ARE THE POINTS z;y;x? THE FILE HOLDS x;y;z";
inline constexpr const char* kLevelsNotASample =
    "ERROR LEVELS: LEVELS {0} FOUND: A SAMPLE IMAGE HOLDS 0 (OUTSIDE), 255 (THE OTHER PHASE) AND "
    "THE PHASE BETWEEN THEM; FOR ANOTHER SEGMENTATION NAME THE PHASE WITH {1} V";
inline constexpr const char* kMoreThreadsThanCores =
    "WARNING: {0} THREADS ON {1} CORES: THE THREADS ONLY WAIT FOR ONE ANOTHER; {2} {1} IS FASTEST";
inline constexpr const char* kMScalarWithPairs =
    "M-scalar over the {0} points with pairs (inside the phase) = {1}: the M-scalar above also "
    "counts the {2} points without pairs, with coefficient 0";

// Memory and the unexpected.
inline constexpr const char* kNoMemoryFor = "ERROR MEMORY: NOT ENOUGH MEMORY FOR {0}";
inline constexpr const char* kNoMemory = "ERROR MEMORY: NOT ENOUGH MEMORY";
inline constexpr const char* kUnexpected = "ERROR: {0}";

// Report lines.
inline constexpr const char* kMemoryNeeded =
    "Memory: the run takes about {0} ({1} bytes a voxel of {2} voxels) of the {3} available";
inline constexpr const char* kReportFileName = "File name: {0}";
inline constexpr const char* kReportSteps = "Lengths: {0}";
inline constexpr const char* kReportPairHeader =
    "Euclidean distance; geodesic distance; morphological tortuosity";
inline constexpr const char* kReportTiming =
    "Geodesic Distance Transform: computation time = {0} sec, iterations = {1} (max={2})";
// A person's report names the reference map as the console does.
inline constexpr const char* kReportTimingEuclidean =
    "Euclidean Distance Transform: computation time = {0} sec, iterations = {1} (max={2})";
inline constexpr const char* kReportTimingMask =
    "Geodesic Distance Transform in Mask: computation time = {0} sec, iterations = {1} (max={2})";
inline constexpr const char* kReportPair = "{0};{1};{2};{3};{4};{5};{6};{7};{8}";
inline constexpr const char* kReportMCoefficients = "M-coefficients:";
inline constexpr const char* kReportValue = "{0}";
inline constexpr const char* kReportMScalar = "M-scalar = {0}";
inline constexpr const char* kReportHalfLength = "Half length confidence interval = {0}";

}  // namespace tort::text
