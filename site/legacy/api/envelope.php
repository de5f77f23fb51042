<?php
/*
 * Hosted signing-request (envelope) service, earlier version.
 *
 * This deployment does not provide the envelope service. Where it runs, this script creates and
 * fetches signing requests, records signer events and keeps their audit trail, revokes and purges
 * requests and checks one-time codes. It keeps document hashes and signing metadata only and
 * refuses uploads.
 *
 * Every request is answered with 501 and a short JSON error.
 */

declare(strict_types=1);

http_response_code(501);
header('Content-Type: application/json');
echo json_encode(['error' => 'Not available in this deployment', 'ok' => false]);
