/*
 * Moves the settings records to and from a keyed archive. Each encodeFields writes fields under
 * text keys made of the class name and the field name, and the matching decodeFields reads the
 * same keys back with the same type. Only those literals tie the two halves together, so a key
 * renamed on one side alone no longer finds its value.
 */
#include "Classes/Model/Params.h"

void HqParamInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeBool(bautocheckfast, "HqParamInfobautocheckfast");
    c.encodeBool(bautorefreshhq, "HqParamInfobautorefreshhq");
    c.encodeInt(nhqrefreshspan, "HqParamInfonhqrefreshspan");
    c.encodeInt(nsortrefreshspan, "HqParamInfonsortrefreshspan");
    c.encodeInt(nfontsize, "HqParamInfonfontsize");
}
// Each assignment replaces the default from the class definition: after decoding, nhqrefreshspan
// is whatever decodeInt gives for its key, not the 10 set at construction.
void HqParamInfo::decodeFields(const ArchiveCoder& c) {
    bautocheckfast = c.decodeBool("HqParamInfobautocheckfast");
    bautorefreshhq = c.decodeBool("HqParamInfobautorefreshhq");
    nhqrefreshspan = c.decodeInt("HqParamInfonhqrefreshspan");
    nsortrefreshspan = c.decodeInt("HqParamInfonsortrefreshspan");
    nfontsize = c.decodeInt("HqParamInfonfontsize");
}

void JyParamInfo::encodeFields(ArchiveCoder& c) const { c.encodeInt(nlockscreenspan, "JyParamInfonlockscreenspan"); }
void JyParamInfo::decodeFields(const ArchiveCoder& c) { nlockscreenspan = c.decodeInt("JyParamInfonlockscreenspan"); }

// The reserved numbers are archived too, so values put in them are written and read back although
// nothing here interprets them.
void SysParamInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(nalertstyle, "SysParamInfonalertstyle");
    c.encodeInt(nreserved1, "SysParamInfonreserved1");
    c.encodeInt(nreserved2, "SysParamInfonreserved2");
    c.encodeInt(nreserved3, "SysParamInfonreserved3");
    c.encodeInt(nreserved4, "SysParamInfonreserved4");
    c.encodeInt(nreserved5, "SysParamInfonreserved5");
}
void SysParamInfo::decodeFields(const ArchiveCoder& c) {
    nalertstyle = c.decodeInt("SysParamInfonalertstyle");
    nreserved1 = c.decodeInt("SysParamInfonreserved1");
    nreserved2 = c.decodeInt("SysParamInfonreserved2");
    nreserved3 = c.decodeInt("SysParamInfonreserved3");
    nreserved4 = c.decodeInt("SysParamInfonreserved4");
    nreserved5 = c.decodeInt("SysParamInfonreserved5");
}

void VersionParam::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(versionID, "VersionParamversionID");
    c.encodeInt(hostUpdate, "VersionParamhostUpdate");
    c.encodeInt(riskUpdate, "VersionParamriskUpdate");
    c.encodeInt(serviceUpdate, "VersionParamserviceUpdate");
    c.encodeInt(zxUpdate, "VersionParamzxUpdate");
    c.encodeInt(blzdone, "VersionParamblzdone");
    c.encodeInt(blzdtwo, "VersionParamblzdtwo");
}
void VersionParam::decodeFields(const ArchiveCoder& c) {
    versionID = c.decodeInt("VersionParamversionID");
    hostUpdate = c.decodeInt("VersionParamhostUpdate");
    riskUpdate = c.decodeInt("VersionParamriskUpdate");
    serviceUpdate = c.decodeInt("VersionParamserviceUpdate");
    zxUpdate = c.decodeInt("VersionParamzxUpdate");
    blzdone = c.decodeInt("VersionParamblzdone");
    blzdtwo = c.decodeInt("VersionParamblzdtwo");
}
// Writes into this object instead of replacing it, so holders of a shared pointer to it see the
// new numbers. A field added to the class must be added here by hand, whereas deepcopy picks it up
// through the copy constructor.
void VersionParam::copyFields(const VersionParam& o) {
    versionID = o.versionID;
    hostUpdate = o.hostUpdate;
    riskUpdate = o.riskUpdate;
    serviceUpdate = o.serviceUpdate;
    zxUpdate = o.zxUpdate;
    blzdone = o.blzdone;
    blzdtwo = o.blzdtwo;
}
