#include "api/recognition_api.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <vector>

#include "api/api_errors.h"
#include "api/result_conversion.h"
#include "api/text_buffer.h"
#include "engine/fast_deploy_api.h"

namespace qorvax {

bool Initialize(bool isCudaInstated) { return fastDeployApi->initialize(isCudaInstated); }

bool InitializeFrom(const std::string& engineRoot, bool isCudaInstated) {
    return fastDeployApi->initialize_from(engineRoot, isCudaInstated);
}

int32_t Modelize(const char* modelDirPath, int32_t numOfModels, const char* const* modelNames) {
    if (numOfModels < 0) {
        throw std::invalid_argument("the number of models is negative");
    }
    if (numOfModels > 0 && modelNames == nullptr) {
        throw std::invalid_argument("the model name array is null");
    }
    std::array<char, kJPPathBufferSize> dirBuffer{};
    jp_copy_text(dirBuffer.data(), dirBuffer.size(), modelDirPath, "the model directory");

    std::vector<std::array<char, kJPModelNameBufferSize>> nameBuffers(static_cast<std::size_t>(numOfModels));
    std::vector<char*> names(static_cast<std::size_t>(numOfModels), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string what = "model name " + std::to_string(i);
        jp_copy_text(nameBuffers[i].data(), kJPModelNameBufferSize, modelNames[i], what.c_str());
        names[i] = nameBuffers[i].data();
    }

    const int32_t rc = fastDeployApi->modelize(dirBuffer.data(), numOfModels, names.data());
    // The engine keeps no pointer to the names once update has returned.
    names.clear();
    nameBuffers.clear();

    if (rc == 0) {
        JPPlateRecognitionProc(std::nullopt, "", false, false, false, false, false, false);
    }
    return rc;
}

JPPlateRecognitionResultList JPPlateRecognitionProc(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                    bool isNight, bool fromALPR, bool detectAttr,
                                                    bool detectPlateColor, bool verifyBadPlate, bool isDebug,
                                                    bool* imageDecoded) {
    JPPlateRecognitionResultList list;
    if (imageDecoded != nullptr) {
        *imageDecoded = false;
    }
    try {
        const cv::Mat image = ConvertByteArrayToMat(byteArray);
        if (image.cols == 0) {
            return list;
        }
        if (imageDecoded != nullptr) {
            *imageDecoded = true;
        }
        std::array<char, kJPPathBufferSize> pathBuffer{};
        jp_copy_text(pathBuffer.data(), pathBuffer.size(), savedPlateImgPath, "the saved plate image path");

        std::vector<JPPlateRecognitionResultStruct> records;
        int32_t processingTime = 0;
        const bool found = fastDeployApi->jp_plate_recog(image, pathBuffer.data(), isNight, fromALPR, detectAttr,
                                                          detectPlateColor, verifyBadPlate, isDebug,
                                                          processingTime, records);
        list.processingTime = processingTime;
        if (!found) {
            return list;
        }
        list.results.reserve(records.size());
        for (const JPPlateRecognitionResultStruct& record : records) {
            list.results.push_back(jp_make_result(record, verifyBadPlate));
        }
    } catch (...) {
        // Recognition never fails towards the host: it gets what was built before the fault.
    }
    return list;
}

JPPlateRecognitionResultList JPPlateRecognition(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                bool detectAttr, bool detectPlateColor, bool verifyBadPlate,
                                                bool* imageDecoded) {
    return JPPlateRecognitionProc(byteArray, savedPlateImgPath, false, false, detectAttr, detectPlateColor,
                                  verifyBadPlate, false, imageDecoded);
}

JPPlateRecognitionResultList JPPlateRecognitionWithTime(const JPByteArray& byteArray,
                                                        const char* savedPlateImgPath, bool isNight,
                                                        bool fromALPR, bool detectAttr, bool detectPlateColor,
                                                        bool verifyBadPlate, bool* imageDecoded) {
    return JPPlateRecognitionProc(byteArray, savedPlateImgPath, isNight, fromALPR, detectAttr, detectPlateColor,
                                  verifyBadPlate, false, imageDecoded);
}

JPPlateRecognitionResultList DebugJPPlateRecognition(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                     bool detectAttr, bool detectPlateColor, bool* imageDecoded) {
    return JPPlateRecognitionProc(byteArray, savedPlateImgPath, false, false, detectAttr, detectPlateColor, false,
                                  true, imageDecoded);
}

DetectCarAttrResultList DetectCarAttr(const JPByteArray& byteArray) {
    DetectCarAttrResultList result;
    const cv::Mat image = ConvertByteArrayToMat(byteArray);
    int32_t processingTime = 0;
    int32_t rc = 0;
    try {
        rc = fastDeployApi->detect_car_attr(image, processingTime);
    } catch (...) {
        throw JPEngineError("the engine's detect_car_attr failed");
    }
    result.processingTime = processingTime;
    if (rc >= 0) {
        result.labelIndex = rc;
    }
    return result;
}

void SetDownProvConf(std::span<const int32_t> provinceIds) {
    constexpr std::size_t kMaxEntries = std::numeric_limits<int16_t>::max();
    if (provinceIds.size() > kMaxEntries) {
        throw std::out_of_range("the down-confidence list has " + std::to_string(provinceIds.size()) +
                                " entries; at most " + std::to_string(kMaxEntries) + " are accepted");
    }
    std::vector<int16_t> ids(provinceIds.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(provinceIds[i])));
    }
    fastDeployApi->set_down_prov_conf(ids.data(), static_cast<int32_t>(ids.size()));
}

} // namespace qorvax
