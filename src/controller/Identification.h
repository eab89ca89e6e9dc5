#pragma once
// Reads the laser's identity reply "company,model,serial,versions" into ControllerState and
// sets the model flag of the identified model.
#include <QString>

#include "controller/ModelProfile.h"

class Communication;
struct ControllerVariables;

struct IdentityFields {
    enum class Result {
        NoIdentity, // empty or shorter than 11 characters: identity emptied, flags kept
        BadSerial,  // the third field is no integer: only company and model are new
        Parsed,     // every field read; family tells whether the model is known
    };
    Result result = Result::NoIdentity;
    QString company;
    QString model;
    qint32 serial = 0;
    QString firmware;
    QString fpga;
    ModelFamily family = ModelFamily::Unknown;
};

class DeviceIdentification {
public:
    static constexpr int MinimumReplyLength = 11;

    static IdentityFields parseIdentity(const QString &reply);
    // Writes what the reply established and leaves the rest as it was.
    static void storeIdentity(const IdentityFields &fields, ControllerVariables &cs);
    // Sends its own "ID" query and stores the identity into CS().
    static void ParseIDN(Communication &comm);

    // The maker's name shown for DeviceCompany.
    static QString companyName(const QString &deviceCompany);
};
