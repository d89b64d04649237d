// Every constant is single precision and every intermediate is stored back to float, so the results match
// bit for bit whatever language calls these.
#include "api/result_gen.h"

#include "api/recognition_result.h"

namespace qorvax {

namespace {

float jp_mean_of_four(float sum) { return sum * 0.25f; }

} // namespace

void jp_result_gen(const std::array<std::string_view, 4>& areaPlates, std::array<float, 4>& c, bool isTilted,
                   std::string& plateNumber, float& conf) {
    const float s = c[3];
    // Only a last confidence strictly between 0.5 and 0.66 loses 0.5, so 0.6 becomes 0.1, before
    // tilt and floor apply.
    if (s < 0.66f && s > 0.5f) {
        c[3] = s - 0.5f;
    }

    plateNumber.clear();
    conf = 0.0f;
    for (int k = 0; k < 4; ++k) {
        // The tilt penalty comes before the floor and the floor before the sum, so the mean takes
        // in no value below the floor.
        if (isTilted) {
            c[k] = c[k] - 0.015f;
        }
        if (areaPlates[k].empty()) {
            plateNumber += ' ';
        } else {
            plateNumber += areaPlates[k];
        }
        if (c[k] < kJPConfFloor) {
            c[k] = kJPConfFloor;
        }
        conf = conf + c[k];
    }
    conf = jp_mean_of_four(conf);
    // A mean below 0.8 is final; otherwise the second pass sums again from zero.
    if (conf < 0.8f) {
        return;
    }

    conf = 0.0f;
    for (int k = 0; k < 4; ++k) {
        // The first area is exempt, and k == 2 is spared from 0.5 up, the others from 0.65. With
        // 1.0, 1.0, 0.45, 0.9 the mean is 0.8375, 0.45 drops to 0.35 and conf ends near 0.8125.
        if (k != 0) {
            if (c[k] < 0.35f) {
                c[k] = kJPConfFloor;
            } else if (k == 2 && c[k] < 0.5f) {
                c[k] = c[k] - 0.1f;
            } else if (k != 2 && c[k] < 0.65f) {
                c[k] = c[k] - 0.1f;
            }
        }
        conf = conf + c[k];
    }
    conf = jp_mean_of_four(conf);
}

void jp_result_valid(std::array<float, 4>& c, float& conf) {
    // The scan ends before anything is lowered, so the decision rests on the incoming values.
    bool anyWeak = false;
    for (const float ck : c) {
        anyWeak = anyWeak || ck < 0.1f;
    }
    if (!anyWeak) {
        return;
    }
    conf = 0.0f;
    for (float& ck : c) {
        ck = ck - 0.6f;
        if (ck < kJPConfFloor) {
            ck = kJPConfFloor;
        }
        conf = conf + ck;
    }
    conf = jp_mean_of_four(conf);
}

void JPPlateRecognitionResult::gen() {
    const std::array<std::string_view, 4> texts = {areaPlates[0], areaPlates[1], areaPlates[2], areaPlates[3]};
    jp_result_gen(texts, areaConfidences, is_tilted, PlateNumber, conf);
}

void JPPlateRecognitionResult::valid() { jp_result_valid(areaConfidences, conf); }

} // namespace qorvax
