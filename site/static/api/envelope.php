<?php
/*
 * Hosted signing-request (envelope) service.
 *
 * This deployment does not provide the envelope service. Where it runs, this script creates and
 * fetches signing requests, records signer events, returns the audit trail, revokes and purges
 * requests, and sends and checks one-time codes. It stores document hashes and signing metadata
 * only and refuses uploads: documents never leave the signer's device.
 *
 * Here every request, whatever its method, is answered with 501 and a short JSON error.
 */

declare(strict_types=1);

http_response_code(501);
header('Content-Type: application/json');
echo '{"error":"Not available in this deployment","ok":false}';
