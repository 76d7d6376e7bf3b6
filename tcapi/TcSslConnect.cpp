#include "tcapi/TcSslConnect.h"

CTcCliModel::CSSLConnect* CTcCliModel::CreateSSLConnect() { return new CSSLConnect(); }

void CTcCliModel::DestroySSLConnect(CSSLConnect* connect) { delete connect; }
