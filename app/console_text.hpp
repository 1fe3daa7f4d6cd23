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

// After the stop of an image that is not an .fda file: the reader's reason, or what
// kinds of image are read when the file is none of them.
inline constexpr const char* kImageReadFault = "ERROR FILE: {0}";
inline constexpr const char* kAcceptedImages =
    "Accepted images: .fda (codes 200-203, 300-303), TIFF, PNG, .npy, or a folder or pattern "
    "of single-page TIFF slices";

// Files.
inline constexpr const char* kCannotCreateReport = "ERROR FILE: CANNOT CREATE REPORT '{0}'";
inline constexpr const char* kCannotWriteFinal = "ERROR FILE: CANNOT WRITE '{0}'";
inline constexpr const char* kCannotWrite = "WARNING FILE: CANNOT WRITE '{0}'";

// The points.
inline constexpr const char* kPoint = "Point {0}/{1}";
inline constexpr const char* kGeodesicTransform = "Geodesic Distance Transform ({0}/{1})";
inline constexpr const char* kMaskTransform = "Geodesic Distance Transform in Mask ({0}/{1})";
inline constexpr const char* kEuclideanTransform = "Euclidean Distance Transform ({0}/{1})";
inline constexpr const char* kNotConverged =
    "WARNING: DISTANCE MAP NOT CONVERGED AFTER {0} SWEEP PAIRS";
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

// Memory and the unexpected.
inline constexpr const char* kNoMemoryFor = "ERROR MEMORY: NOT ENOUGH MEMORY FOR {0}";
inline constexpr const char* kNoMemory = "ERROR MEMORY: NOT ENOUGH MEMORY";
inline constexpr const char* kUnexpected = "ERROR: {0}";

// Report lines.
inline constexpr const char* kReportFileName = "File name: {0}";
inline constexpr const char* kReportPairHeader =
    "Euclidean distance; geodesic distance; morphological tortuosity";
inline constexpr const char* kReportTiming =
    "Geodesic Distance Transform: computation time = {0} sec, iterations = {1} (max={2})";
inline constexpr const char* kReportPair = "{0};{1};{2};{3};{4};{5};{6};{7};{8}";
inline constexpr const char* kReportMCoefficients = "M-coefficients:";
inline constexpr const char* kReportValue = "{0}";
inline constexpr const char* kReportMScalar = "M-scalar = {0}";
inline constexpr const char* kReportHalfLength = "Half length confidence interval = {0}";

}  // namespace tort::text
