<?php
/*
 * Hosted database access.
 *
 * This deployment does not provide the hosted account and envelope service, so there is no
 * database behind it. Where that service runs, this file holds the schema, reads its settings
 * from the environment, encrypts stored secrets with the deployment's master secret, hashes
 * tokens before they are stored, and keeps the hash-chained audit trail.
 *
 * It is normally included rather than requested; a direct request gets 501 with a JSON error.
 */

declare(strict_types=1);

http_response_code(501);
header('Content-Type: application/json');
echo '{"error":"Not available in this deployment","ok":false}';
